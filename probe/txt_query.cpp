#include "probe/txt_query.h"

#include "probe/deadline_call.h"

namespace dnslens {
namespace {

CallLane txtLane;

}  // namespace

TxtLookup lookupTxt(const std::string& name, const kit::Deadline& deadline) {
  return answerOrReason(txtLane.run(deadline, [name] { return queryTxtNow(name); }));
}

}  // namespace dnslens
