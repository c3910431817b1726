// Prints the URL test table (tests/fixtures/url_cases.json): each input, read alone or
// against a base, with what a browser's URL class makes of it: its href, or null when it is
// no URL. Run with node: `node tests/core/url_cases.mjs > tests/fixtures/url_cases.json`.

const alone = [
  // clean-up of outside text
  "https://example.com/a b/c d.m3u8", "  https://example.com/x \r\n", "https://exa\tmple.com/pa\nth",
  "\u0000\u001f https://example.com/ \u0001", "HTTPS://Example.COM", "hTtP://EXAMPLE.com:80",
  // characters each part keeps or encodes
  "https://example.com/[KEY]/a|b^c/{d}`e", "https://example.com/100%/x%zz%4/%2f%2F",
  "https://example.com/p?a=1&b=%20&c='q'&d=\"<>`{}|^[]\\#f#g \"<>`{}'",
  "foo://example.com/p?c='q'&d=\"<>`#x", "https://example.com/Ünï?q=é#ß", "https://example.com/\u007f\u0080/",
  "https://example.com/a\u0000b", "https://example.com/%00%C3%A9",
  "https://user:pa ss@Example.com/", "https://us@er:p@ss:w:d@example.com/", "https://:@example.com/",
  "https://user@example.com:8080", "https://a;b=c[]@example.com/", "https://@example.com/",
  "https://u:p@/x",
  // hosts
  "https://bücher.example/x", "https://BÜCHER.example/", "https://xn--bcher-kva.example/",
  "https://xn--a.example/", "https://xn--/", "http://a.b.c.xn--pokxncvks", "https://XN--A.Example/",
  "https://faß.example/", "https://example.com./", "https://a..b/",
  "https://a b.example/", "https://a%2Fb.example/", "https://a%41b.example/", "https://a%zz.example/",
  "https://ex%C3%A4mple.com/", "https://a<b/", "https://a^b/", "https://a|b/", "https://a%25b/",
  "https://\u00ad/", "https://-x-.example/", "https://a_b.example/", "https://*.example/",
  "http://127.0.0.1:45732/health", "http://0x7f.1/", "http://0177.0.0.1/", "http://2130706433/",
  "http://127.1/", "http://1.2.3.4./", "http://1.2.3.256/", "http://1.2.3.4.5/", "http://0x/",
  "http://09/", "http://08.1/", "http://1.2.3.09/", "http://4294967295/", "http://4294967296/",
  "http://example.1/", "http://1.example/", "http://ｅｘａｍｐｌｅ.com/", "http://０ｘ７ｆ.1/",
  "https://[::1]:8080/x", "https://[0:0:0:0:0:0:0:1]/", "https://[1:0:0:2:0:0:0:3]/",
  "https://[1:0:0:2:0:0:3:4]/", "https://[::]/", "https://[::ffff:192.168.0.1]/",
  "https://[1::2::3]/", "https://[1:2:3:4:5:6:7:8:9]/", "https://[::1.2.3]/", "https://[::1/",
  "https://[not-an-ip]/", "https://[ABCD::EF]/", "https://[0001:02::3]/", "https://[::01.2.3.4]/",
  "http://[1:2:3:4:5:6:7::]/", "http://[::1:2:3:4:5:6:7]/", "http://[1:2:3:4:5:6:1.2.3.4]/",
  // ports
  "https://example.com:443/x", "http://example.com:80/x", "http://example.com:0080/x",
  "http://example.com:8080/x", "http://example.com:/x", "http://example.com:65535/",
  "http://example.com:65536/", "http://example.com:99999/", "http://example.com:8x/",
  "http://example.com:1:2/", "ws://example.com:80/", "wss://example.com:443/", "ftp://example.com:21/",
  "foo://example.com:80/", "foo://example.com:/",
  // special URLs without slashes, with backslashes
  "http:example.com", "http:/example.com", "http:\\\\example.com\\a\\b.m3u8", "http:///example.com/x",
  "https://example.com\\a\\b?x=\\y#\\z", "http://", "https:", "http:///", "http://?x", "http://#x",
  // dot segments
  "https://example.com/a/./b/../c", "https://example.com/a/%2e/b/%2E%2e/c", "https://example.com/..",
  "https://example.com/a/..", "https://example.com/a/.", "https://example.com/a/.%2e/",
  "https://example.com/a/.../b", "https://example.com/a/.x/..x/b",
  // non-special schemes
  "ftp://files.example.com/a", "data:text/plain,a b", "data:a b ?x y#z w", "mailto:Someone@Example.com",
  "sc:a #b", "sc:a  ?q", "sc:a b", "javascript:alert(1)", "foo://Example.COM/A/../B", "foo://example.com", "foo://", "foo:///x",
  "foo:/a/../b", "foo:/.//x", "sc://host/x/../..", "foo:////x", "foo://a b/", "foo://a%20b/", "foo://[::1]/",
  "foo://ex\u00e4mple/", "foo://a\\b/c\\d", "foo:a\\b", "foo:\u0001\u007f\u0080",
  "sc://ñ/x", "sc:\\../", "Foo+Bar.baz-1://h/", "urn:isbn:0451450523",
  // file URLs
  "file:///etc/passwd", "file://localhost/etc", "file://LOCALHOST/etc", "file://host/share/x",
  "file:c:/x", "file:///C|/x/../..", "file://C:/x", "file:/x", "file:x", "file:", "file://",
  "file:///a/%2e%2e/b",
  // not URLs
  "", "   ", "example.com/x", "/relative/path", "1http://example.com/", "//example.com/x",
  "-x://h/", "ht tp://h/", "http//example.com",
];

const bases = {
  "http://a/b/c/d;p?q": [
    // the reference-resolution examples
    "g:h", "g", "./g", "g/", "/g", "//g", "?y", "g?y", "#s", "g#s", "g?y#s", ";x", "g;x", "g;x?y#s",
    "", ".", "./", "..", "../", "../g", "../..", "../../", "../../g", "../../../g", "../../../../g",
    "/./g", "/../g", "g.", ".g", "g..", "..g", "./../g", "./g/.", "g/./h", "g/../h", "g;x=1/./y",
    "g;x=1/../y", "g?y/./x", "g?y/../x", "g#s/./x", "g#s/../x", "http:g",
  ],
  "foo://a/b/c/d;p?q": [
    "g:h", "g", "./g", "/g", "//g", "?y", "#s", "", ".", "..", "../../../g", "foo:g", "foo:/g",
    "\\g", "//g\\h", "//g:1/x", "g\\..\\h", "http:g", "[KEY]", "a b", "http://x/y",
  ],
  "https://cdn.example.com/a/b/index.m3u8?token=1": [
    "seg1.ts", "/x/seg.ts", "https://other.example.net/k.bin", "HTTPS://Other.Example.net",
    "//other.example.net/k.bin", "seg 1.ts", "épisode 2.ts", "..\\c\\seg.ts", "\\\\other.example.net\\x",
    "///other.example.net/x", "  seg2.ts\r", "1080p:seg.ts", "?v=2", "https:/x/y.ts", "https:y.ts",
    "http:/x/y.ts", "%2e%2E/c/./%2E/seg.ts", "../%2F../x", "http://h.example/x",
    "data:application/octet-stream,k", "[KEY]/seg.ts", "seg.ts?a=[1]&b='2'", "#t=10",
    "http://", "//bad host/x", "//", "https:", "wss://x/", "file:x", "mailto:a", "/\\x\\y",
  ],
  "mailto:x@example.com": ["y", "", "#f", "?q", "https://example.com/"],
  "file:///C:/dir/file": ["x", "/y", "..", "../../..", "//host/z", "D|/a", "\\\\h\\s", "?q"],
  "http://example.com:8080/p/q": ["//other/x", "/y", "z", "http:z", "https:z"],
  "sc://host/p?q#f": ["#g", "?r", "", "/", "//h2", "x/../..", "/..", "..", "sc:y"],
};

// Where this node's URL class (node 20) is known to part from the standard as it stands, the
// standard's result:
//  - a ".." that empties a non-special URL's path still leaves one empty segment ("/"), as it
//    does for http URLs;
//  - an all-ASCII host is only lower-cased, "xn--" labels included (node runs them through
//    IDNA, which refuses "xn--" and "xn--a");
//  - "^" in a path is percent-encoded;
//  - in an opaque path, a space right before "?" or "#" is written "%20".
const standard = {
  "|sc://host/x/../..": "sc://host/",
  "sc://host/p?q#f|x/../..": "sc://host/",
  "sc://host/p?q#f|/..": "sc://host/",
  "sc://host/p?q#f|..": "sc://host/",
  "|https://xn--a.example/": "https://xn--a.example/",
  "|https://xn--/": "https://xn--/",
  "|http://a.b.c.xn--pokxncvks": "http://a.b.c.xn--pokxncvks/",
  "|https://XN--A.Example/": "https://xn--a.example/",
  "|https://example.com/[KEY]/a|b^c/{d}`e": "https://example.com/[KEY]/a|b%5Ec/%7Bd%7D%60e",
  "|data:a b ?x y#z w": "data:a b%20?x%20y#z%20w",
  "|sc:a #b": "sc:a%20#b",
  "|sc:a  ?q": "sc:a %20?q",
};

// A departure that node now agrees with is no longer one: say so rather than keep it.
for (const key of Object.keys(standard)) {
  const [base, input] = [key.slice(0, key.indexOf("|")) || undefined, key.slice(key.indexOf("|") + 1)];
  let got = null;
  try {
    got = base === undefined ? new URL(input).href : new URL(input, base).href;
  } catch {}
  if (got === standard[key]) process.stderr.write(`node now agrees on ${key}\n`);
}

const href = (input, base) => {
  const key = (base ?? "") + "|" + input;
  if (key in standard) return standard[key];
  try {
    return base === undefined ? new URL(input).href : new URL(input, base).href;
  } catch {
    return null;
  }
};

const cases = [];
for (const input of alone) cases.push({ base: null, input, href: href(input) });
for (const [base, inputs] of Object.entries(bases)) {
  for (const input of inputs) cases.push({ base, input, href: href(input, base) });
}
process.stdout.write("[\n" + cases.map((c) => "  " + JSON.stringify(c)).join(",\n") + "\n]\n");
