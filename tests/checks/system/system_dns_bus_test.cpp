// observeSystemDns against a stand-in systemd-resolved on a private system bus: a dbus-daemon
// of the test's own, which DBUS_SYSTEM_BUS_ADDRESS points at, so that the machine's own bus
// is never asked.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "checks/system/resolved_rules.h"
#include "checks/system/system_dns.h"
#include "kit/core/mutex.h"

// GLib is not built for ThreadSanitizer, which then sees neither its atomics nor its bit locks
// and reports the hand-overs between its own threads (the bus worker and the caller) as races.
extern "C" const char* __tsan_default_suppressions() {
  // A pattern matches a frame anywhere in a reported stack, so a report that passes through one of
  // these libraries is dropped.
  return "race:libglib-2.0.so\nrace:libgio-2.0.so\nrace:libgobject-2.0.so\n";
}

namespace dnslens {
namespace {

namespace fs = std::filesystem;

// A dbus-daemon set up as a system bus is (calls denied unless allowed, names owned only where
// allowed), in a folder of its own.
class PrivateSystemBus {
 public:
  PrivateSystemBus() {
    std::string pattern = (fs::path(::testing::TempDir()) / "dnslens-bus-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs the string's own writable
    // buffer and not a constant.
    folder_ = ::mkdtemp(pattern.data());
    const fs::path config = folder_ / "system.conf";
    // The stream is a temporary that closes at the end of this statement, so the configuration is
    // fully written before the daemon reads it.
    std::ofstream(config) << R"(<busconfig>
  <type>system</type>
  <listen>unix:path=)" << (folder_ / "socket").string()
                          << R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
    <allow own="org.freedesktop.resolve1"/>
    <allow send_destination="org.freedesktop.resolve1"/>
  </policy>
</busconfig>
)";
    const std::string configArg = "--config-file=" + config.string();
    // With --nofork the daemon stays the direct child that the destructor kills and waits for. The
    // address goes to descriptor 1, which is the pipe read below.
    daemon_ = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr, "dbus-daemon",
                               configArg.c_str(), "--nofork", "--print-address=1", nullptr);
    if (!daemon_) return;
    GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_));
    // Blocks until the daemon prints its address, which it does once it listens, so clients can
    // connect straight away. If it exits first, the stream ends, the line is null and address
    // stays empty.
    if (gchar* line = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr)) {
      address = line;
      g_free(line);
    }
    g_object_unref(out);
  }
  ~PrivateSystemBus() {
    if (daemon_) {
      // The wait reaps the child, so the daemon is gone before its folder and socket are removed.
      g_subprocess_force_exit(daemon_);
      g_subprocess_wait(daemon_, nullptr, nullptr);
      g_object_unref(daemon_);
    }
    // The overload with an error code does not throw, which matters inside a destructor.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  // A copy would kill the same daemon and remove the same folder a second time.
  PrivateSystemBus(const PrivateSystemBus&) = delete;
  PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

  std::string address;  // empty when the daemon did not start

 private:
  fs::path folder_;
  GSubprocess* daemon_ = nullptr;
};

// One link's own settings; "" follows the manager's.
struct LinkScript {
  std::string dnsOverTls;
  std::string dnssec;
  bool dnssecSupported = false;
};

// What the stand-in service says.
struct ResolvedScript {
  std::string dnsOverTls = "no";
  std::string dnssec = "no";
  bool dnssecSupported = false;
  // One entry for each server in the manager's DNS property: the index of its link, or 0 for a
  // global server.
  std::vector<int> serverLinks;
  // Settings by interface index. Each entry becomes a Link object on the bus, whether or not
  // serverLinks names it.
  std::map<int, LinkScript> links;
  std::optional<std::uint64_t> answerFlags;  // none: the lookup fails
  // The interface the reply claims to have come in on. It may name a link without servers of its
  // own.
  int answerIfindex = 0;
  bool silent = false;  // takes every call and never answers
};

// The default script with `change` made to it.
template <typename Change>
ResolvedScript scripted(Change change) {
  // Lets a row in a table name just the fields that differ from the defaults.
  ResolvedScript script;
  change(script);
  return script;
}

struct ResolveCall {
  std::string name;
  std::uint64_t flags;
};

// GDBus checks incoming calls against this description and refuses a wrong signature before the
// handler runs. serve() picks the interfaces by position, Manager first and Link second, so their
// order matters.
constexpr const char* introspection = R"xml(<node>
  <interface name="org.freedesktop.resolve1.Manager">
    <method name="ResolveHostname">
      <arg direction="in" type="i"/><arg direction="in" type="s"/><arg direction="in" type="i"/>
      <arg direction="in" type="t"/><arg direction="out" type="a(iiay)"/>
      <arg direction="out" type="s"/><arg direction="out" type="t"/>
    </method>
    <method name="GetLink"><arg direction="in" type="i"/><arg direction="out" type="o"/></method>
    <property name="DNSOverTLS" type="s" access="read"/>
    <property name="DNSSEC" type="s" access="read"/>
    <property name="DNSSECSupported" type="b" access="read"/>
    <property name="DNS" type="a(iiay)" access="read"/>
  </interface>
  <interface name="org.freedesktop.resolve1.Link">
    <property name="DNSOverTLS" type="s" access="read"/>
    <property name="DNSSEC" type="s" access="read"/>
    <property name="DNSSECSupported" type="b" access="read"/>
    <property name="DefaultRoute" type="b" access="read"/>
  </interface>
</node>)xml";

// org.freedesktop.resolve1 played from a script, on a thread and main loop of its own. Its
// method handler takes the property calls too, so that a silent one can hold them unanswered.
class FakeResolved {
 public:
  FakeResolved(const std::string& address, ResolvedScript script)
      : script_(std::move(script)),
        context_(g_main_context_new()),
        loop_(g_main_loop_new(context_, FALSE)) {
    // The lock is taken before the thread starts and given up only inside the wait, so the signal
    // from markStarted() cannot slip by in between. The loop around the wait covers spurious
    // wake-ups. On return the main loop is running and owned_ has its final value.
    kit::MutexLock lock(mu_);
    thread_ = std::thread([this, address] { serve(address); });
    while (!started_) startedCv_.wait();
  }
  ~FakeResolved() {
    // May be called from this thread, and takes effect because the constructor waited until the
    // loop was running. The join must come before the two unrefs, since serve() uses the loop and
    // its context to its end.
    g_main_loop_quit(loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  FakeResolved(const FakeResolved&) = delete;
  FakeResolved& operator=(const FakeResolved&) = delete;

  // False when the connection failed or the name was not granted. Tests assert it first, so a
  // broken setup is not mistaken for a service that said nothing.
  bool owned() {
    kit::MutexLock lock(mu_);
    return owned_;
  }
  std::vector<ResolveCall> resolveCalls() {
    // Returns a copy made under the lock, because the service's thread may still be appending.
    kit::MutexLock lock(mu_);
    return resolveCalls_;
  }
  std::vector<std::string> calls() {
    kit::MutexLock lock(mu_);
    return calls_;
  }

 private:
  // Index 2 gives a path ending in "_2", and properties() reads the number back from behind the
  // last underscore.
  static std::string linkPath(int ifindex) {
    return "/org/freedesktop/resolve1/link/_" + std::to_string(ifindex);
  }

  void serve(const std::string& address) {
    // GDBus delivers method calls to the context that is the thread's default when an object is
    // registered. Without this push they would go to the global context, which no one runs here.
    g_main_context_push_thread_default(context_);
    // Opens a connection of its own instead of GLib's shared one, so the service and the code
    // under test are separate clients of the bus.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
    // With both property callbacks null, GDBus passes Get, GetAll and Set on to the method
    // handler.
    const GDBusInterfaceVTable vtable = {&FakeResolved::onCall, nullptr, nullptr, {}};
    std::vector<guint> registrations;
    bool owned = false;
    if (bus && node) {
      // The objects are registered before the name is requested, so a client that can reach the
      // name finds them in place.
      registrations.push_back(g_dbus_connection_register_object(
          bus, "/org/freedesktop/resolve1", node->interfaces[0], &vtable, this, nullptr, nullptr));
      for (const auto& [ifindex, link] : script_.links) {
        registrations.push_back(g_dbus_connection_register_object(
            bus, linkPath(ifindex).c_str(), node->interfaces[1], &vtable, this, nullptr, nullptr));
      }
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", "org.freedesktop.resolve1", 4u /* no queue */),
          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      // A refused request gives either no reply or a result other than 1, and both leave owned
      // false.
      if (reply) {
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        owned = result == 1;  // the primary owner
        g_variant_unref(reply);
      }
    }
    {
      // Stored before the idle source can run, so it is set by the time the constructor returns.
      kit::MutexLock lock(mu_);
      owned_ = owned;
    }
    // Told from inside the loop, so that a quit cannot come before the loop runs.
    GSource* running = g_idle_source_new();
    g_source_set_callback(
        running,
        [](gpointer self) -> gboolean {
          static_cast<FakeResolved*>(self)->markStarted();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(running, context_);
    // The context keeps its own reference to the attached source.
    g_source_unref(running);
    // Runs even when the connection or the name failed, so that the constructor is still woken and
    // the test can report the failure.
    g_main_loop_run(loop_);
    // The loop has ended, so no handler can add to held_ any more. Dropping the references sends
    // no reply.
    for (GDBusMethodInvocation* held : held_) g_object_unref(held);
    if (bus) {
      for (guint id : registrations) g_dbus_connection_unregister_object(bus, id);
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    if (node) g_dbus_node_info_unref(node);
    g_main_context_pop_thread_default(context_);
  }

  void markStarted() {
    // The flag changes under the mutex the constructor waits with, so the change cannot fall
    // between its check and its sleep.
    kit::MutexLock lock(mu_);
    started_ = true;
    startedCv_.notifyAll();
  }

  static void onCall(GDBusConnection*, const gchar*, const gchar* path, const gchar* interface,
                     const gchar* method, GVariant* args, GDBusMethodInvocation* invocation,
                     gpointer self) {
    // The pointer is the one given at registration, and it stays valid because the destructor
    // joins this thread before the members go.
    static_cast<FakeResolved*>(self)->answer(path, interface, method, args, invocation);
  }

  void answer(const std::string& path, const std::string& interface, const std::string& method,
              GVariant* args, GDBusMethodInvocation* invocation) {
    {
      // Recorded before the silent check, so a test can see what was asked even of a service that
      // does not answer.
      kit::MutexLock lock(mu_);
      calls_.push_back(method);
    }
    if (script_.silent) {
      held_.push_back(invocation);  // ours now; never answered
      return;
    }
    // Property calls arrive under this standard interface name, and the interface they ask about
    // is in their arguments.
    if (interface == "org.freedesktop.DBus.Properties") {
      g_dbus_method_invocation_return_value(invocation, properties(path, method, args));
    } else if (method == "GetLink") {
      gint32 ifindex = 0;
      g_variant_get(args, "(i)", &ifindex);
      // Any index gets a path, but an object exists there only if the script has that link.
      g_dbus_method_invocation_return_value(invocation,
                                            g_variant_new("(o)", linkPath(ifindex).c_str()));
    } else {
      // The description has just two methods, so what is left here is ResolveHostname.
      resolve(args, invocation);
    }
  }

  GVariant* properties(const std::string& path, const std::string& method, GVariant* args) {
    EXPECT_EQ(method, "GetAll");
    const gchar* interface = nullptr;
    // The & borrows the string from args, so it must not be freed and is valid only as long as
    // args is.
    g_variant_get(args, "(&s)", &interface);
    GVariantBuilder all;
    g_variant_builder_init(&all, G_VARIANT_TYPE("a{sv}"));
    if (path != "/org/freedesktop/resolve1") {
      EXPECT_STREQ(interface, "org.freedesktop.resolve1.Link");
      // Only links from the script are registered, so the lookup succeeds: a path ending in "_2"
      // finds entry 2.
      const LinkScript& link = script_.links.at(std::stoi(path.substr(path.rfind('_') + 1)));
      addSettings(all, link.dnsOverTls, link.dnssec, link.dnssecSupported);
      g_variant_builder_add(&all, "{sv}", "DefaultRoute", g_variant_new_boolean(TRUE));
      return g_variant_new("(a{sv})", &all);
    }
    EXPECT_STREQ(interface, "org.freedesktop.resolve1.Manager");
    addSettings(all, script_.dnsOverTls, script_.dnssec, script_.dnssecSupported);
    GVariantBuilder servers;
    g_variant_builder_init(&servers, G_VARIANT_TYPE("a(iiay)"));
    // The servers share this address and differ only in their link index. The 2 beside it is
    // AF_INET.
    const guint8 server[4] = {192, 0, 2, 1};
    for (int ifindex : script_.serverLinks) {
      g_variant_builder_add(&servers, "(ii@ay)", ifindex, 2,
                            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, server, 4, 1));
    }
    g_variant_builder_add(&all, "{sv}", "DNS", g_variant_builder_end(&servers));
    // Passing the builder ends it and moves its contents into the reply, so it needs no clean-up.
    return g_variant_new("(a{sv})", &all);
  }

  // Serves the manager and the links alike, since these three properties have the same names and
  // types on both.
  static void addSettings(GVariantBuilder& all, const std::string& dnsOverTls,
                          const std::string& dnssec, bool dnssecSupported) {
    g_variant_builder_add(&all, "{sv}", "DNSOverTLS", g_variant_new_string(dnsOverTls.c_str()));
    g_variant_builder_add(&all, "{sv}", "DNSSEC", g_variant_new_string(dnssec.c_str()));
    g_variant_builder_add(&all, "{sv}", "DNSSECSupported", g_variant_new_boolean(dnssecSupported));
  }

  void resolve(GVariant* args, GDBusMethodInvocation* invocation) {
    gint32 ifindex = 0, family = 0;
    const gchar* name = nullptr;
    guint64 flags = 0;
    g_variant_get(args, "(i&sit)", &ifindex, &name, &family, &flags);
    // Zero for both means any interface and any address family, so the lookup is not tied to the
    // link a case is about.
    EXPECT_EQ(ifindex, 0);
    EXPECT_EQ(family, 0);
    {
      kit::MutexLock lock(mu_);
      // Stored before the reply goes out, so a caller that has its answer will find the call in
      // the list.
      resolveCalls_.push_back({name, flags});
    }
    if (!script_.answerFlags) {
      g_dbus_method_invocation_return_dbus_error(
          invocation, "org.freedesktop.resolve1.NoNameServers", "No appropriate name servers");
      return;
    }
    GVariantBuilder addresses;
    g_variant_builder_init(&addresses, G_VARIANT_TYPE("a(iiay)"));
    const guint8 address[4] = {192, 0, 2, 10};
    // The link index travels with the address, and this is where the observer learns which
    // interface the reply came in on.
    g_variant_builder_add(&addresses, "(ii@ay)", script_.answerIfindex, 2,
                          g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, address, 4, 1));
    // The reply holds the addresses, the name and the flags, in the order the description gives.
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(a(iiay)st)", &addresses, name, *script_.answerFlags));
  }

  // Constant after construction, so the service's thread reads it without the lock.
  const ResolvedScript script_;
  GMainContext* const context_;
  GMainLoop* const loop_;
  // Assigned in the constructor's body, when the mutex and flags declared below already exist.
  // Started from the initializer list, serve() could touch them too early.
  std::thread thread_;
  std::vector<GDBusMethodInvocation*> held_;  // on the service's thread only

  kit::Mutex mu_;
  // Bound to mu_, so it has to be declared after it.
  kit::CondVar startedCv_{mu_};
  bool started_ GUARDED_BY(mu_) = false;
  bool owned_ GUARDED_BY(mu_) = false;
  std::vector<std::string> calls_ GUARDED_BY(mu_);
  std::vector<ResolveCall> resolveCalls_ GUARDED_BY(mu_);
};

constexpr const char* probeName = "probe.example";
const std::vector<ConfiguredResolver> viaResolved = {{"192.0.2.1", "", true}};
const TransportFinding localResolver{Transport::unknown, LocalResolverTransport{}};
const TransportFinding strictEncrypted{Transport::encrypted,
                                       ResolvedTransport{DotMode::strict, AnswerTravel::encrypted}};

class SystemDnsBusTest : public ::testing::Test {
 protected:
  // Nothing here may reach the machine's own bus, whatever a test forgets to set.
  void SetUp() override {
    // No socket exists at this path, so a connection attempt fails at once. The variable outlasts
    // a test, and setting it again here clears the address a previous one left.
    pointAt("unix:path=" + (fs::path(::testing::TempDir()) / "no-bus").string());
  }
  static void pointAt(const std::string& address) {
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
  }
};

TEST_F(SystemDnsBusTest, TellsWhatTheServiceObserved) {
  struct BusCase {
    const char* what;
    ResolvedScript script;
    SystemDnsFacts want;
  };
  using namespace resolvedFlag;
  // These rows take the rules through real D-Bus messages, so they also cover reading the
  // properties, asking for the links and unpacking the reply.
  const std::vector<BusCase> cases = {
      {"strict, the answer confidential",
       scripted([](ResolvedScript& s) {
         s.dnsOverTls = "yes";
         s.dnssec = "yes";
         s.answerFlags = confidential | fromNetwork;
       }),
       {strictEncrypted, true}},
      {"opportunistic, the answer not confidential",
       scripted([](ResolvedScript& s) {
         s.dnsOverTls = "opportunistic";
         s.dnssec = "allow-downgrade";
         s.answerFlags = fromNetwork;
       }),
       {{Transport::plain, ResolvedTransport{DotMode::opportunistic, AnswerTravel::plain}}, false}},
      {"the answering link's own setting",
       scripted([](ResolvedScript& s) {
         // The link leaves DNSSEC empty and so follows the manager's "allow-downgrade", which
         // validates because support is reported. Its own "yes" replaces the manager's default
         // "no" for DNS over TLS.
         s.dnssec = "allow-downgrade";
         s.dnssecSupported = true;
         s.serverLinks = {2};
         s.links = {{2, {"yes", "", true}}};
         s.answerFlags = confidential;
         s.answerIfindex = 2;
       }),
       {strictEncrypted, true}},
      {"the global servers' answer, on a link set strict",
       scripted([](ResolvedScript& s) {
         s.dnssec = "yes";
         // The only server is global, so link 2 is ignored although the reply names it: its "yes"
         // does not make the mode strict, and its "no" does not undo the manager's DNSSEC.
         s.serverLinks = {0};
         s.links = {{2, {"yes", "no", false}}};
         s.answerFlags = fromNetwork;
         s.answerIfindex = 2;
       }),
       {{Transport::plain, ResolvedTransport{DotMode::off, AnswerTravel::plain}}, true}},
      {"the answering link's own servers, not validated",
       scripted([](ResolvedScript& s) {
         s.dnssec = "yes";
         s.dnssecSupported = true;
         s.serverLinks = {2};
         s.links = {{2, {"", "no", false}}};
         s.answerFlags = fromNetwork;
         s.answerIfindex = 2;
       }),
       {{Transport::plain, ResolvedTransport{DotMode::off, AnswerTravel::plain}}, false}},
      {"the lookup fails: the weakest link with servers",
       scripted([](ResolvedScript& s) {
         s.dnsOverTls = "yes";
         // With answerFlags unset the lookup returns an error. Link 2 follows the manager's "yes"
         // and link 3 has "opportunistic", so the weaker one decides and the transport stays
         // unknown.
         s.serverLinks = {2, 3};
         s.links = {{2, {"", "", false}}, {3, {"opportunistic", "", false}}};
       }),
       {{Transport::unknown, ResolvedTransport{DotMode::opportunistic, std::nullopt}}, false}},
  };
  for (const BusCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared before the service, so it is destroyed after it and the service closes its
    // connection while the daemon still runs.
    PrivateSystemBus bus;
    ASSERT_FALSE(bus.address.empty()) << "dbus-daemon did not start";
    FakeResolved resolved(bus.address, c.script);
    ASSERT_TRUE(resolved.owned());
    pointAt(bus.address);
    EXPECT_EQ(observeSystemDns(probeName, viaResolved), c.want);
    // Taken after the observation has returned, so its lookup is already recorded.
    const auto resolveCalls = resolved.resolveCalls();
    ASSERT_EQ(resolveCalls.size(), 1u) << "the probe name is looked up once";
    EXPECT_EQ(resolveCalls[0].name, probeName);
    EXPECT_TRUE(resolveCalls[0].flags & noCache) << "a cached answer shows no transport";
  }
}

// The configured servers are asked by glibc itself, whatever the service would say.
TEST_F(SystemDnsBusTest, ServersNotBehindTheServiceAreNotAskedAbout) {
  PrivateSystemBus bus;
  ASSERT_FALSE(bus.address.empty());
  // The script claims an encrypted answer, so consulting the service by mistake would change the
  // finding from plain.
  FakeResolved resolved(bus.address, scripted([](ResolvedScript& s) {
                          s.dnsOverTls = "yes";
                          s.answerFlags = resolvedFlag::confidential;
                        }));
  ASSERT_TRUE(resolved.owned());
  pointAt(bus.address);
  EXPECT_EQ(observeSystemDns(probeName, {{"192.0.2.1"}}),
            (SystemDnsFacts{{Transport::plain, SystemResolverTransport{}}, std::nullopt}));
  // Covers property reads as well as lookups, since each call that reaches the handler is
  // recorded.
  EXPECT_TRUE(resolved.calls().empty());
}

TEST_F(SystemDnsBusTest, WithoutTheServiceTheConfigurationDecides) {
  struct AbsentCase {
    const char* what;
    std::vector<ConfiguredResolver> configured;
    TransportFinding want;
  };
  const std::vector<AbsentCase> cases = {
      {"behind the service: glibc asks its stub here", viaResolved, localResolver},
      {"its stub alone", {{"127.0.0.53"}}, localResolver},
  };
  PrivateSystemBus bus;  // no one owns the name on it
  ASSERT_FALSE(bus.address.empty());
  // Two ways to be absent: no bus at the address at all, and a working bus on which the service's
  // name has no owner. Both must give the same result.
  for (const std::string& address : {std::string("unix:path=/nonexistent/socket"), bus.address}) {
    pointAt(address);
    for (const AbsentCase& c : cases) {
      SCOPED_TRACE(address + ": " + c.what);
      EXPECT_EQ(observeSystemDns(probeName, c.configured), (SystemDnsFacts{c.want, std::nullopt}));
    }
  }
}

// A service that takes calls and never answers costs its read limit, then is asked nothing
// more.
TEST_F(SystemDnsBusTest, AServiceThatNeverAnswersIsLeftBehind) {
  PrivateSystemBus bus;
  ASSERT_FALSE(bus.address.empty());
  // The name is still acquired, because requesting it is a call the service makes itself and not
  // one it has to answer.
  FakeResolved resolved(bus.address, scripted([](ResolvedScript& s) { s.silent = true; }));
  ASSERT_TRUE(resolved.owned());
  pointAt(bus.address);
  EXPECT_EQ(observeSystemDns(probeName, viaResolved),
            (SystemDnsFacts{localResolver, std::nullopt}));
  // The one unanswered property read must end the exchange, with no GetLink or ResolveHostname
  // after it.
  EXPECT_EQ(resolved.calls(), std::vector<std::string>{"GetAll"});
}

// A bus that takes the connection and never answers (a socket nobody reads) holds GLib's
// connect without a timeout; the observation still ends, at its own limit.
TEST_F(SystemDnsBusTest, ABusThatNeverAnswersIsLeftBehind) {
  // The process id keeps test runs in parallel from binding the same path.
  const std::string path =
      (fs::path(::testing::TempDir()) / ("dnslens-mute-" + std::to_string(::getpid()))).string();
  const int mute = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(mute, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less leaves room for the terminating zero, which the zeroed struct supplies.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::copy(path.begin(), path.end(), address.sun_path);
  ASSERT_EQ(::bind(mute, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The kernel completes a connect as long as the backlog has room, even though accept is not
  // called. The client therefore gets its connection and then waits for a handshake reply that
  // does not come.
  ASSERT_EQ(::listen(mute, 4), 0);
  pointAt("unix:path=" + path);
  EXPECT_EQ(observeSystemDns(probeName, viaResolved),
            (SystemDnsFacts{localResolver, std::nullopt}));
  ::close(mute);  // the connection left behind ends with it
  // Closing a Unix socket leaves its file behind, so it is removed separately.
  fs::remove(path);
}

}  // namespace
}  // namespace dnslens
