#include "probe/lane_answer.h"
#include "probe/resolver.h"
#include "probe/system_lookups.h"

namespace dnslens {
namespace {

// One lane per kind of lookup for the whole process, so a lookup stuck since an earlier
// probe still holds back the next one.
kit::CallLane forwardLane;
kit::CallLane reverseLane;

class SystemResolver final : public Resolver {
 public:
  HostLookup lookupHost(const std::string& host, const kit::Deadline& deadline) override {
    return answerOrReason(forwardLane.run(deadline, [host] { return resolveHost(host); }));
  }

  AddrLookup lookupAddr(const std::string& addr, const kit::Deadline& deadline) override {
    return answerOrReason(reverseLane.run(deadline, [addr] { return resolveAddr(addr); }));
  }
};

}  // namespace

std::unique_ptr<Resolver> newSystemResolver() {
  return std::make_unique<SystemResolver>();
}

}  // namespace dnslens
