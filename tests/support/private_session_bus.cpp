#include "support/private_session_bus.hpp"

#include <fstream>

namespace rh::test {

namespace {

// Declares ShowItems as taking a string array and a string, the shape on_call unpacks with
// "(as&s)".
constexpr const char* kInterface = R"XML(
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
  </interface>
</node>)XML";

}  // namespace

PrivateSessionBus::PrivateSessionBus() {
  const std::string config = folder_.path() + "/bus.conf";
  // The bus listens on a socket inside the temporary folder, and its policy lets any connection
  // send to any name, own any name and eavesdrop.
  std::ofstream(config) << "<busconfig><type>session</type><listen>unix:path=" << folder_.path()
                        << "/bus</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\""
                           " eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
  gchar* program = g_find_program_in_path("dbus-daemon");
  // Without dbus-daemon on PATH no daemon runs, and address() stays empty.
  if (!program) return;
  const std::string daemon_path(program);
  g_free(program);
  daemon_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{daemon_path, "--config-file=" + config, "--nofork", "--print-address=1"},
      std::map<std::string, std::optional<std::string>>{});
  // Waits up to 20 s for the first line; anything other than a "unix:" address leaves address_
  // empty.
  if (auto line = daemon_->next_line(std::chrono::seconds(20)); line && line->starts_with("unix:")) address_ = *line;
}

FileManagerStandIn::FileManagerStandIn(const std::string& address) {
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  // Made thread-default during setup so the connection attaches to context_ rather than the
  // caller's; it is popped before the thread takes the context over.
  g_main_context_push_thread_default(context_);
  GError* error = nullptr;
  connection_ = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (connection_) {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    // Only the method-call handler is set; `this` is passed as user data and comes back as `self`
    // in on_call.
    static const GDBusInterfaceVTable vtable = {&FileManagerStandIn::on_call, nullptr, nullptr, {}};
    registration_ = g_dbus_connection_register_object(connection_, "/org/freedesktop/FileManager1",
                                                      node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    // RequestName answers 1 (primary owner) when the name is ours.
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        5000, nullptr, nullptr);
    if (reply) {
      guint32 result = 0;
      g_variant_get(reply, "(u)", &result);
      // Ready only when the bus granted the name and the object was exported; a failed or
      // timed-out call leaves owned_ false.
      owned_ = result == 1 && registration_ != 0;
      g_variant_unref(reply);
    }
  } else if (error) {
    g_error_free(error);
  }
  g_main_context_pop_thread_default(context_);
  // Calls are dispatched on context_, so on_call runs only on this thread, once the loop is
  // running.
  thread_ = std::thread([this] {
    g_main_context_push_thread_default(context_);
    g_main_loop_run(loop_);
    g_main_context_pop_thread_default(context_);
  });
}

FileManagerStandIn::~FileManagerStandIn() {
  g_main_loop_quit(loop_);
  // The wakeup lets a loop blocked in poll return and notice the quit.
  g_main_context_wakeup(context_);
  thread_.join();
  if (connection_) {
    // The object is unregistered before the connection is closed and released.
    if (registration_) g_dbus_connection_unregister_object(connection_, registration_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

void FileManagerStandIn::on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                 GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
  auto* me = static_cast<FileManagerStandIn*>(self);
  if (std::string_view(method) != "ShowItems") {
    // Calls to any other method get a D-Bus UnknownMethod error.
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
    return;
  }
  GVariantIter* uris = nullptr;
  const gchar* startup = nullptr;
  // "&s" borrows the startup string from parameters without copying it, while the URI iterator is
  // allocated and must be freed.
  g_variant_get(parameters, "(as&s)", &uris, &startup);
  std::vector<std::string> call;
  for (const gchar* uri = nullptr; g_variant_iter_next(uris, "&s", &uri);) call.emplace_back(uri);
  g_variant_iter_free(uris);
  {
    std::lock_guard lock(me->mutex_);
    me->calls_.push_back(std::move(call));
  }
  me->changed_.notify_all();
  // ShowItems returns nothing, so an empty reply is sent.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

std::vector<std::vector<std::string>> FileManagerStandIn::calls(std::size_t count, std::chrono::seconds deadline) {
  std::unique_lock lock(mutex_);
  // Returns all calls recorded so far, which may be fewer than `count` when the deadline passes;
  // callers must check the size.
  changed_.wait_for(lock, deadline, [&] { return calls_.size() >= count; });
  return calls_;
}

}  // namespace rh::test
