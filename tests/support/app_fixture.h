#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/probe_app.h"
#include "assets/identity.h"
#include "kit/core/mutex.h"
#include "kit/core/preference_file.h"
#include "kit/ui/application.h"
#include "kit/ui/headless.h"
#include "kit/ui/widgets.h"
#include "startup.h"
#include "support/manual_timer.h"
#include "support/window_widgets.h"

// The real controller and window content on a private preference folder, drawn by the
// headless screen; probes come from a queue of prepared results.
class AppFixture : public testing::Test {
 protected:
  AppFixture() {
    char pattern[] = "/tmp/dnslens-test-XXXXXX";
    configHome_ = mkdtemp(pattern);
    oldConfigHome_ = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    setenv("XDG_CONFIG_HOME", configHome_.c_str(), 1);
  }

  ~AppFixture() override {
    teardown();
    if (oldConfigHome_.empty())
      unsetenv("XDG_CONFIG_HOME");
    else
      setenv("XDG_CONFIG_HOME", oldConfigHome_.c_str(), 1);
    std::filesystem::remove_all(configHome_);
  }

  std::filesystem::path prefsPath() const { return kit::preferencesFile(dnslens::appId); }

  void storePrefs(const std::string& json) const {
    std::filesystem::create_directories(prefsPath().parent_path());
    std::ofstream(prefsPath()) << json;
  }

  std::string readPrefs() const {
    std::ifstream in(prefsPath());
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

  void build(float scale = 1) {
    teardown();  // a second build: the controller's threads go before the application they use
    dnslens::registerIdentity();
    fapp_ = std::make_unique<kit::Application>();
    app_ = dnslens::makeProbeApp(*fapp_, fakeSeams());
    screen_ = std::make_unique<kit::HeadlessScreen>(*fapp_, scale);
    screen_->frame();
  }

  // Never the network nor the desktop: probes come from probe_, operators from the table
  // (addresses missing from it fail to look up), every round of checks returns checkReport_,
  // notices go to notices_, paced by noticeClock_.
  dnslens::AppSeams fakeSeams() {
    return {
        .probe = [this](const kit::Deadline& deadline) { return probe_(deadline); },
        .operatorLookup =
            [this](const std::string& address) -> std::optional<std::vector<dnslens::AsOperator>> {
          const auto found = operators_.find(address);
          if (found == operators_.end()) return std::nullopt;
          return found->second;
        },
        .pathChecks =
            [this](const dnslens::PathCheckInput& input, const dnslens::NetworksOf& networksOf) {
              // The networks as the checks would see them, when a test wants them: asking may
              // look up, beside the operator watch. Before the lock.
              std::vector<bool> known;
              if (checksAskNetworks_) {
                for (const auto& address : input.egress)
                  known.push_back(networksOf(address).has_value());
              }
              dnslens::PathReport report;
              {
                kit::MutexLock lock(checksMu_);
                checkInputs_.push_back(input);
                checkNetworksKnown_.push_back(std::move(known));
                report = checkReport_;
              }
              fakeCalled();
              return report;
            },
        .notify =
            [this](dnslens::NoticeKind, const std::string& summary, const std::string& body) {
              {
                kit::MutexLock lock(noticesMu_);
                notices_.push_back(summary + "|" + body);
              }
              fakeCalled();
            },
        .noticeTimer = std::make_shared<ManualTimer>(noticeClock_),
    };
  }

  kit::Button& refreshButton() { return onlyWidget<kit::Button>(app_->win); }
  // The large address text: the last text drawn, after the header's two.
  kit::Text& addressText() { return *widgetsOf<kit::Text>(*app_->win.content()).back(); }

  std::vector<dnslens::PathCheckInput> checkInputs() {
    kit::MutexLock lock(checksMu_);
    return checkInputs_;
  }
  // Per round, whether the networks of each egress address were known to the checks.
  std::vector<std::vector<bool>> checkNetworksKnown() {
    kit::MutexLock lock(checksMu_);
    return checkNetworksKnown_;
  }

  void setCheckReport(dnslens::PathReport report) {
    kit::MutexLock lock(checksMu_);
    checkReport_ = std::move(report);
  }

  // Until `done`, asked again after each call of a round of checks or a notice, which the
  // fakes signal once they have recorded it. The bound only ends a hang.
  bool waitForFakes(const std::function<bool()>& done) EXCLUDES(fakesMu_) {
    const auto end = kit::MonoClock::now() + std::chrono::minutes(1);
    for (;;) {
      std::uint64_t seen = 0;
      {
        kit::MutexLock lock(fakesMu_);
        seen = fakeCalls_;
      }
      if (done()) return true;
      kit::MutexLock lock(fakesMu_);
      if (!fakeCalled_.waitUntil(end, [&]() REQUIRES(fakesMu_) { return fakeCalls_ != seen; }))
        return false;
    }
  }

  // Runs the UI thread's jobs as they are posted until `done`: the controller's workers post
  // one whenever they have learned something.
  void runJobsUntil(const std::function<bool()>& done) {
    while (!done()) {
      ASSERT_TRUE(fapp_->jobs().waitUntilQueued(std::chrono::minutes(1)));
      fapp_->jobs().runPending();
    }
  }

  std::vector<std::string> notices() {
    kit::MutexLock lock(noticesMu_);
    return notices_;
  }

  void teardown() {
    screen_.reset();
    app_.reset();
    fapp_.reset();
  }

  // Sleeps until a job is posted to the UI thread, as the real loop does. The limit guards
  // against a hang; a job comes within milliseconds.
  void waitForJob() { ASSERT_TRUE(fapp_->jobs().waitUntilQueued(std::chrono::seconds(30))); }

  // One cycle over `r`, then the posted jobs and a frame.
  void cycle(dnslens::probeResult r) {
    results_.push_back(std::move(r));
    app_->doLookup();
    screen_->frame();
  }

  static dnslens::probeResult success(std::vector<std::string> ips) {
    dnslens::probeResult r;
    r.ips = std::move(ips);
    r.startedAt = std::chrono::system_clock::now();
    return r;
  }

  static dnslens::probeResult failure(std::string err) {
    dnslens::probeResult r;
    r.err = std::move(err);
    r.startedAt = std::chrono::system_clock::now();
    return r;
  }

  std::filesystem::path configHome_;
  std::string oldConfigHome_;
  std::unique_ptr<kit::Application> fapp_;
  std::unique_ptr<dnslens::probeApp> app_;
  std::unique_ptr<kit::HeadlessScreen> screen_;
  std::deque<dnslens::probeResult> results_;
  // The probe a cycle runs, on the thread that runs the cycle; by default the next result.
  std::function<dnslens::probeResult(const kit::Deadline&)> probe_ = [this](const kit::Deadline&) {
    dnslens::probeResult r = results_.front();
    results_.pop_front();
    return r;
  };
  std::map<std::string, std::vector<dnslens::AsOperator>> operators_;  // set before build()
  // Moved by the test's thread once the watch has offered its notices.
  ManualClock noticeClock_;
  kit::Mutex checksMu_;
  std::vector<dnslens::PathCheckInput> checkInputs_ GUARDED_BY(checksMu_);
  std::vector<std::vector<bool>> checkNetworksKnown_ GUARDED_BY(checksMu_);
  dnslens::PathReport checkReport_ GUARDED_BY(checksMu_);
  kit::Mutex noticesMu_;
  std::vector<std::string> notices_ GUARDED_BY(noticesMu_);
  // Off, the checks learn no networks and only the operator watch looks addresses up: then a
  // batch of the watch that has learned its address comes after the batch before it ended.
  bool checksAskNetworks_ = true;  // set before build()

 private:
  void fakeCalled() EXCLUDES(fakesMu_) {
    {
      kit::MutexLock lock(fakesMu_);
      ++fakeCalls_;
    }
    fakeCalled_.notifyAll();
  }

  kit::Mutex fakesMu_;
  kit::CondVar fakeCalled_{fakesMu_};
  std::uint64_t fakeCalls_ GUARDED_BY(fakesMu_) = 0;
};
