#include "probe/txt_query.h"

#include "probe/lane_answer.h"

namespace dnslens {
namespace {

kit::CallLane txtLane;

}  // namespace

TxtLookup lookupTxt(const std::string& name, const kit::Deadline& deadline) {
  return answerOrReason(txtLane.run(deadline, [name] { return queryTxtNow(name); }));
}

}  // namespace dnslens
