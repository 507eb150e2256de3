#include "dns/client.h"

#include <ares.h>

#include "kit/core/mutex.h"
#include "kit/core/sockets.h"

namespace dnslens {
namespace {

// The questions of one ask and their answers; c-ares's event thread fills it in.
struct Batch {
  kit::Mutex mu;
  kit::CondVar done{mu};
  std::vector<DnsAnswer> answers GUARDED_BY(mu);
  std::size_t left GUARDED_BY(mu) = 0;
};

struct Asked {
  Batch* batch;
  std::size_t index;
  ares_dns_rec_type_t type;
  ares_dns_class_t dnsClass;
};

// c-ares starts once per process, after the platform's sockets; none when it started.
std::optional<std::string> libraryError() {
  static const int status = [] {
    kit::startSockets();
    return ares_library_init(ARES_LIB_INIT_ALL);
  }();
  if (status == ARES_SUCCESS) return std::nullopt;
  return std::string("DNS client: ") + ares_strerror(status);
}

std::string failureReason(ares_status_t status) {
  switch (status) {
    case ARES_ETIMEOUT:
      return "i/o timeout";
    case ARES_ESERVFAIL:
      return "server failure";
    case ARES_EREFUSED:
      return "query refused";
    case ARES_ECONNREFUSED:
      return "connection refused";
    default:
      return ares_strerror(status);
  }
}

std::optional<std::string> rcodeReason(ares_dns_rcode_t rcode) {
  switch (rcode) {
    case ARES_RCODE_NOERROR:
      return std::nullopt;
    case ARES_RCODE_NXDOMAIN:
      return "no such host";
    default:
      return std::string("server answered ") + ares_dns_rcode_tostr(rcode);
  }
}

// The strings of one TXT record, apart, within what is left of the answer's byte budget;
// none once the budget is spent.
std::optional<std::vector<std::string>> txtStrings(const ares_dns_rr_t* rr, std::size_t& budget) {
  std::vector<std::string> strings;
  const std::size_t count = ares_dns_rr_get_abin_cnt(rr, ARES_RR_TXT_DATA);
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t length = 0;
    const unsigned char* data = ares_dns_rr_get_abin(rr, ARES_RR_TXT_DATA, i, &length);
    if (data == nullptr) continue;
    if (length > budget) return std::nullopt;
    budget -= length;
    strings.emplace_back(reinterpret_cast<const char*>(data), length);
  }
  return strings;
}

// The address of an A or AAAA record in text form; none for another record.
std::optional<std::string> addressText(const ares_dns_rr_t* rr) {
  char text[64] = {};
  if (ares_dns_rr_get_type(rr) == ARES_REC_TYPE_A) {
    const in_addr* v4 = ares_dns_rr_get_addr(rr, ARES_RR_A_ADDR);
    if (v4 != nullptr && ares_inet_ntop(AF_INET, v4, text, sizeof text) != nullptr) return text;
  } else if (ares_dns_rr_get_type(rr) == ARES_REC_TYPE_AAAA) {
    const ares_in6_addr* v6 = ares_dns_rr_get_addr6(rr, ARES_RR_AAAA_ADDR);
    if (v6 != nullptr && ares_inet_ntop(AF_INET6, v6, text, sizeof text) != nullptr) return text;
  }
  return std::nullopt;
}

// The records of the asked type and class, within the answer's limits.
void keepRecords(const ares_dns_record_t* reply, const Asked& asked, DnsAnswer& out) {
  std::size_t budget = txtAnswerByteLimit;
  const std::size_t count = ares_dns_record_rr_cnt(reply, ARES_SECTION_ANSWER);
  for (std::size_t i = 0; i < count; ++i) {
    if (out.records.size() + out.addresses.size() >= txtAnswerRecordLimit) break;
    const ares_dns_rr_t* rr = ares_dns_record_rr_get_const(reply, ARES_SECTION_ANSWER, i);
    if (ares_dns_rr_get_type(rr) != asked.type || ares_dns_rr_get_class(rr) != asked.dnsClass)
      continue;
    if (asked.type != ARES_REC_TYPE_TXT) {
      if (auto address = addressText(rr)) out.addresses.push_back(std::move(*address));
      continue;
    }
    auto strings = txtStrings(rr, budget);
    if (!strings) break;
    out.records.push_back(std::move(*strings));
  }
}

DnsAnswer answerOf(ares_status_t status, const ares_dns_record_t* reply, const Asked& asked) {
  if (status != ARES_SUCCESS || reply == nullptr) {
    DnsAnswer failed{{}, failureReason(status)};
    failed.serverFailure = status == ARES_ESERVFAIL;
    return failed;
  }
  const ares_dns_rcode_t rcode = ares_dns_record_get_rcode(reply);
  DnsAnswer out;
  out.definite = rcode == ARES_RCODE_NOERROR || rcode == ARES_RCODE_NXDOMAIN;
  out.authenticated = (ares_dns_record_get_flags(reply) & ARES_FLAG_AD) != 0;
  if (auto reason = rcodeReason(rcode)) {
    out.err = std::move(reason);
    return out;
  }
  keepRecords(reply, asked, out);
  if (out.records.empty() && out.addresses.empty()) out.err = "no answer";
  return out;
}

// On c-ares's event thread, or on the asking thread when the question never went out.
void onAnswer(void* arg, ares_status_t status, size_t /*timeouts*/,
              const ares_dns_record_t* reply) {
  const auto* asked = static_cast<const Asked*>(arg);
  DnsAnswer answer = answerOf(status, reply, *asked);
  Batch& batch = *asked->batch;
  kit::MutexLock lock(batch.mu);
  batch.answers[asked->index] = std::move(answer);
  // Under the lock: once it is let go with nothing left, the asker may free the batch.
  if (--batch.left == 0) batch.done.notifyAll();
}

// The DO bit of the OPT record's flags.
constexpr unsigned short dnssecOkFlag = 0x8000;
// What a reply over UDP may hold: the size that passes most paths unfragmented.
constexpr unsigned short ednsUdpSize = 1232;

// Adds the OPT record asking for DNSSEC records.
ares_status_t askDnssec(ares_dns_record_t* query) {
  ares_dns_rr_t* opt = nullptr;
  ares_status_t status = ares_dns_record_rr_add(&opt, query, ARES_SECTION_ADDITIONAL, "",
                                                ARES_REC_TYPE_OPT, ARES_CLASS_IN, 0);
  if (status == ARES_SUCCESS) status = ares_dns_rr_set_u16(opt, ARES_RR_OPT_UDP_SIZE, ednsUdpSize);
  if (status == ARES_SUCCESS) status = ares_dns_rr_set_u8(opt, ARES_RR_OPT_VERSION, 0);
  if (status == ARES_SUCCESS) status = ares_dns_rr_set_u16(opt, ARES_RR_OPT_FLAGS, dnssecOkFlag);
  return status;
}

// Sends one question; its answer always comes through onAnswer, exactly once.
void send(ares_channel_t* channel, const DnsQuestion& question, Asked& asked) {
  ares_dns_record_t* query = nullptr;
  ares_status_t status =
      ares_dns_record_create(&query, 0, ARES_FLAG_RD, ARES_OPCODE_QUERY, ARES_RCODE_NOERROR);
  if (status == ARES_SUCCESS)
    status = ares_dns_record_query_add(query, question.name.c_str(), asked.type, asked.dnsClass);
  if (status == ARES_SUCCESS && question.dnssecOk) status = askDnssec(query);
  if (status == ARES_SUCCESS)
    ares_send_dnsrec(channel, query, onAnswer, &asked, nullptr);
  else
    onAnswer(&asked, status, 0, nullptr);
  ares_dns_record_destroy(query);
}

}  // namespace

DnsClient::DnsClient(const DnsClientOptions& options) {
  if (auto error = libraryError()) {
    startError_ = std::move(*error);
    return;
  }
  ares_options settings{};
  settings.timeout = static_cast<int>(options.tryTimeout.count());
  settings.maxtimeout = settings.timeout;  // c-ares would stretch a slow server's tries
  settings.tries = options.tries;
  settings.qcache_max_ttl = 0;  // every ask goes out: the checks want today's answer
  settings.evsys = ARES_EVSYS_DEFAULT;
  const int mask = ARES_OPT_TIMEOUTMS | ARES_OPT_MAXTIMEOUTMS | ARES_OPT_TRIES |
                   ARES_OPT_QUERY_CACHE | ARES_OPT_EVENT_THREAD;
  int status = ares_init_options(&channel_, &settings, mask);
  if (status == ARES_SUCCESS && !options.servers.empty())
    status = ares_set_servers_csv(channel_, options.servers.c_str());
  if (status != ARES_SUCCESS) {
    startError_ = std::string("DNS client: ") + ares_strerror(status);
    if (channel_ != nullptr) ares_destroy(channel_);
    channel_ = nullptr;
  }
}

DnsClient::~DnsClient() {
  if (channel_ != nullptr) ares_destroy(channel_);
}

std::vector<DnsAnswer> DnsClient::ask(const std::vector<DnsQuestion>& questions) {
  if (channel_ == nullptr) return std::vector<DnsAnswer>(questions.size(), {{}, startError_});
  Batch batch;
  std::vector<Asked> asked;
  asked.reserve(questions.size());
  {
    kit::MutexLock lock(batch.mu);
    batch.answers.resize(questions.size());
    batch.left = questions.size();
  }
  for (std::size_t i = 0; i < questions.size(); ++i) {
    asked.push_back({&batch, i, static_cast<ares_dns_rec_type_t>(questions[i].type),
                     static_cast<ares_dns_class_t>(questions[i].dnsClass)});
    send(channel_, questions[i], asked.back());
  }
  kit::MutexLock lock(batch.mu);
  while (batch.left > 0) batch.done.wait();
  return std::move(batch.answers);
}

}  // namespace dnslens
