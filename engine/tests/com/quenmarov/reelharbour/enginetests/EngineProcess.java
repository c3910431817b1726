package com.quenmarov.reelharbour.enginetests;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;

/**
 * The engine started as the back end starts it (stubs archive then engine archive on the class
 * path, the main class, "--server", "--port", "--plugins-dir"), on a port the system picks.
 * Its output is collected line by line.
 */
final class EngineProcess implements AutoCloseable {
    static final String MAIN_CLASS = "com.quenmarov.reelharbour.desktop.MainKt";

    private final Process process;
    private final List<String> lines = new ArrayList<>(); // guarded by itself
    private final int port;

    private EngineProcess(Process process) throws IOException, InterruptedException {
        this.process = process;
        Thread reader = new Thread(this::collect, "engine-output");
        reader.setDaemon(true);
        reader.start();
        String prefix = "[Engine] Listening on http://127.0.0.1:";
        String line = waitForLine(prefix, 60_000);
        if (line == null) throw new IOException("engine did not start; output:\n" + output());
        port = Integer.parseInt(line.substring(line.indexOf(prefix) + prefix.length()).trim());
    }

    static List<String> command(Config config, List<String> arguments) {
        return command(config, List.of(), arguments);
    }

    /** The back end's command line, with {@code jvmOptions} added before the class path. */
    static List<String> command(Config config, List<String> jvmOptions, List<String> arguments) {
        List<String> command = new ArrayList<>(List.of(config.java(), "-Xverify:none", "-XX:TieredStopAtLevel=1",
                "-Djava.awt.headless=true", "-Xms32m", "-Xmx512m"));
        command.addAll(jvmOptions);
        command.addAll(List.of("-cp", config.stubsJar() + ":" + config.engineJar(), MAIN_CLASS));
        command.addAll(arguments);
        return command;
    }

    static EngineProcess start(Config config, Path pluginsDir, String siteUrl) throws IOException, InterruptedException {
        return start(config, pluginsDir, siteUrl, List.of());
    }

    static EngineProcess start(Config config, Path pluginsDir, String siteUrl, List<String> jvmOptions)
            throws IOException, InterruptedException {
        ProcessBuilder builder = new ProcessBuilder(command(config, jvmOptions,
                List.of("--server", "--port", "0", "--plugins-dir", pluginsDir.toString())));
        builder.directory(config.engineJar().getParent().toFile());
        builder.redirectErrorStream(true);
        Map<String, String> env = builder.environment();
        env.put("REELHARBOUR_SAMPLE_SITE_URL", siteUrl);
        return new EngineProcess(builder.start());
    }

    int port() {
        return port;
    }

    private void collect() {
        try (BufferedReader reader = new BufferedReader(
                new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8))) {
            String line;
            while ((line = reader.readLine()) != null) {
                synchronized (lines) {
                    lines.add(line);
                    lines.notifyAll();
                }
            }
        } catch (IOException ignored) {
            // The process ended.
        }
    }

    /** The first output line containing {@code text}, waiting for it up to the deadline. */
    String waitForLine(String text, long millis) throws InterruptedException {
        long deadline = System.currentTimeMillis() + millis;
        synchronized (lines) {
            while (true) {
                for (String line : lines) {
                    if (line.contains(text)) return line;
                }
                long left = deadline - System.currentTimeMillis();
                if (left <= 0 || (!process.isAlive() && lines.isEmpty())) return null;
                lines.wait(Math.min(left, 200));
            }
        }
    }

    boolean printed(String text) {
        synchronized (lines) {
            return lines.stream().anyMatch(line -> line.contains(text));
        }
    }

    String output() {
        synchronized (lines) {
            return String.join("\n", lines);
        }
    }

    @Override
    public void close() {
        process.destroyForcibly();
        try {
            process.waitFor(30, TimeUnit.SECONDS);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

    record Config(String java, Path engineJar, Path stubsJar, Path samples, Path site) {
    }
}
