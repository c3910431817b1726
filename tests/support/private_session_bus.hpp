#pragma once
// For tests of desktop services: a D-Bus session bus of the test's own (dbus-daemon with a
// configuration that activates nothing), and a stand-in file manager on it that owns
// org.freedesktop.FileManager1 and writes down every ShowItems call.

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/shell_child_process.hpp"

namespace rh::test {

class PrivateSessionBus {
 public:
  // Starts the bus; address() is empty when dbus-daemon could not be started.
  PrivateSessionBus();
  const std::string& address() const { return address_; }

 private:
  TempDir folder_;
  std::unique_ptr<ChildProcess> daemon_;
  std::string address_;
};

class FileManagerStandIn {
 public:
  // Owns the file manager's name on the bus at `address`; ready() tells whether it does.
  explicit FileManagerStandIn(const std::string& address);
  ~FileManagerStandIn();
  bool ready() const { return owned_; }

  // The URI lists of the ShowItems calls, once there are `count` of them (or the deadline passed).
  std::vector<std::vector<std::string>> calls(std::size_t count,
                                              std::chrono::seconds deadline = std::chrono::seconds(30));

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);

  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  guint registration_ = 0;
  bool owned_ = false;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<std::string>> calls_;
};

}  // namespace rh::test
