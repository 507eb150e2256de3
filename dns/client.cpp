#include "dns/client.h"

#include <ares.h>

#include <algorithm>
#include <optional>

#include "dns/event_loop.h"
#include "kit/core/mutex.h"
#include "kit/core/sockets.h"

namespace dnslens {
namespace {

// The questions of one ask and their answers; the event loop's thread fills them in.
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

// c-ares starts once per process, after the platform's sockets: its status.
ares_status_t libraryStatus() {
  static const auto status = [] {
    kit::startSockets();
    return static_cast<ares_status_t>(ares_library_init(ARES_LIB_INIT_ALL));
  }();
  return status;
}

DnsAnswer failedWith(DnsFailure failure, int code = 0) {
  DnsAnswer out;
  out.failure = failure;
  out.code = code;
  return out;
}

// A status other than success, as a failure.
DnsAnswer statusFailure(ares_status_t status) {
  switch (status) {
    case ARES_ETIMEOUT:
      return failedWith(DnsFailure::timeout);
    case ARES_ESERVFAIL:
      return failedWith(DnsFailure::serverFailure);
    case ARES_EREFUSED:
      return failedWith(DnsFailure::refused);
    case ARES_ECONNREFUSED:
      return failedWith(DnsFailure::connectionRefused);
    default:
      return failedWith(DnsFailure::otherStatus, status);
  }
}

// The failure a response code stands for; none for NOERROR. The codes c-ares itself turns
// into statuses, when it is not told to hand them on, read the same either way.
std::optional<DnsAnswer> rcodeFailure(ares_dns_rcode_t rcode) {
  switch (rcode) {
    case ARES_RCODE_NOERROR:
      return std::nullopt;
    case ARES_RCODE_NXDOMAIN:
      return failedWith(DnsFailure::noSuchName);
    case ARES_RCODE_SERVFAIL:
      return statusFailure(ARES_ESERVFAIL);
    case ARES_RCODE_REFUSED:
      return statusFailure(ARES_EREFUSED);
    case ARES_RCODE_NOTIMP:
      return statusFailure(ARES_ENOTIMP);
    default:
      return failedWith(DnsFailure::otherRcode, rcode);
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

// An SVCB record within what is left of the answer's byte budget; none once the budget is
// spent.
std::optional<ServiceBinding> bindingOf(const ares_dns_rr_t* rr, std::size_t& budget) {
  ServiceBinding binding;
  binding.priority = ares_dns_rr_get_u16(rr, ARES_RR_SVCB_PRIORITY);
  const char* target = ares_dns_rr_get_str(rr, ARES_RR_SVCB_TARGET);
  binding.target = target != nullptr ? target : "";
  const std::size_t count = ares_dns_rr_get_opt_cnt(rr, ARES_RR_SVCB_PARAMS);
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char* value = nullptr;
    std::size_t length = 0;
    const unsigned short key = ares_dns_rr_get_opt(rr, ARES_RR_SVCB_PARAMS, i, &value, &length);
    if (length > budget) return std::nullopt;
    budget -= length;
    binding.params.push_back({key, value != nullptr
                                       ? std::string(reinterpret_cast<const char*>(value), length)
                                       : std::string()});
  }
  return binding;
}

std::size_t keptCount(const DnsAnswer& out) {
  return out.records.size() + out.addresses.size() + out.names.size() + out.bindings.size();
}

// Keeps one record of the asked type and class; false once the byte budget is spent.
bool keepRecord(const ares_dns_rr_t* rr, ares_dns_rec_type_t type, std::size_t& budget,
                DnsAnswer& out) {
  if (type == ARES_REC_TYPE_TXT) {
    auto strings = txtStrings(rr, budget);
    if (strings) out.records.push_back(std::move(*strings));
    return strings.has_value();
  }
  if (type == ARES_REC_TYPE_SVCB) {
    auto binding = bindingOf(rr, budget);
    if (binding) out.bindings.push_back(std::move(*binding));
    return binding.has_value();
  }
  if (type == ARES_REC_TYPE_PTR) {
    if (const char* name = ares_dns_rr_get_str(rr, ARES_RR_PTR_DNAME)) out.names.emplace_back(name);
    return true;
  }
  if (auto address = addressText(rr)) out.addresses.push_back(std::move(*address));
  return true;
}

// The records of the asked type and class, within the answer's limits.
void keepRecords(const ares_dns_record_t* reply, const Asked& asked, DnsAnswer& out) {
  std::size_t budget = txtAnswerByteLimit;
  std::optional<std::uint32_t> ttl;
  const std::size_t count = ares_dns_record_rr_cnt(reply, ARES_SECTION_ANSWER);
  for (std::size_t i = 0; i < count; ++i) {
    if (keptCount(out) >= txtAnswerRecordLimit) break;
    const ares_dns_rr_t* rr = ares_dns_record_rr_get_const(reply, ARES_SECTION_ANSWER, i);
    if (ares_dns_rr_get_type(rr) != asked.type || ares_dns_rr_get_class(rr) != asked.dnsClass)
      continue;
    const std::size_t before = keptCount(out);
    if (!keepRecord(rr, asked.type, budget, out)) break;
    if (keptCount(out) == before) continue;
    const std::uint32_t kept = ares_dns_rr_get_ttl(rr);
    ttl = ttl ? std::min(*ttl, kept) : kept;
  }
  out.ttlSeconds = ttl.value_or(0);
}

DnsAnswer answerOf(ares_status_t status, const ares_dns_record_t* reply, const Asked& asked) {
  if (status != ARES_SUCCESS || reply == nullptr) return statusFailure(status);
  const ares_dns_rcode_t rcode = ares_dns_record_get_rcode(reply);
  DnsAnswer out = rcodeFailure(rcode).value_or(DnsAnswer{});
  out.definite = rcode == ARES_RCODE_NOERROR || rcode == ARES_RCODE_NXDOMAIN;
  out.authenticated = (ares_dns_record_get_flags(reply) & ARES_FLAG_AD) != 0;
  if (out.failed()) return out;
  keepRecords(reply, asked, out);
  if (keptCount(out) == 0) out.failure = DnsFailure::noRecords;
  return out;
}

// On the event loop's thread, or on the asking thread when the question never went out.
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
  const unsigned short flags = question.recursionDesired ? ARES_FLAG_RD : 0;
  ares_status_t status =
      ares_dns_record_create(&query, 0, flags, ARES_OPCODE_QUERY, ARES_RCODE_NOERROR);
  if (status == ARES_SUCCESS)
    status = ares_dns_record_query_add(query, question.name.c_str(), asked.type, asked.dnsClass);
  if (status == ARES_SUCCESS && question.dnssecOk) status = askDnssec(query);
  if (status == ARES_SUCCESS)
    ares_send_dnsrec(channel, query, onAnswer, &asked, nullptr);
  else
    onAnswer(&asked, status, 0, nullptr);
  ares_dns_record_destroy(query);
}

// The channel of one ask: c-ares's settings, on the servers asked for.
ares_status_t startChannel(const LoopedChannel& made, const DnsClientOptions& options) {
  if (made.get() == nullptr) return made.status();
  if (options.servers.empty()) return ARES_SUCCESS;
  return static_cast<ares_status_t>(ares_set_servers_csv(made.get(), options.servers.c_str()));
}

}  // namespace

DnsAnswer answerOfMessage(const std::vector<unsigned char>& message, const DnsQuestion& question) {
  ares_dns_record_t* reply = nullptr;
  const auto status = ares_dns_parse(message.data(), message.size(), 0, &reply);
  const Asked asked{nullptr, 0, static_cast<ares_dns_rec_type_t>(question.type),
                    static_cast<ares_dns_class_t>(question.dnsClass)};
  DnsAnswer answer = answerOf(status, reply, asked);
  ares_dns_record_destroy(reply);
  return answer;
}

std::string rcodeName(int rcode) {
  return ares_dns_rcode_tostr(static_cast<ares_dns_rcode_t>(rcode));
}

std::string statusText(int status) {
  return ares_strerror(status);
}

DnsClient::DnsClient(DnsEventLoop& loop, const DnsClientOptions& options)
    : loop_(loop), options_(options) {}

std::vector<DnsAnswer> DnsClient::ask(const std::vector<DnsQuestion>& questions) {
  if (const ares_status_t status = libraryStatus(); status != ARES_SUCCESS)
    return std::vector<DnsAnswer>(questions.size(), failedWith(DnsFailure::notStarted, status));
  ares_options settings{};
  settings.timeout = static_cast<int>(options_.tryTimeout.count());
  settings.maxtimeout = settings.timeout;  // c-ares would stretch a slow server's tries
  settings.tries = options_.tries;
  settings.qcache_max_ttl = 0;  // every ask goes out: the checks want today's answer
  // EDNS as c-ares has it by default, which setting the flags would otherwise turn off.
  settings.flags = ARES_FLAG_EDNS | (options_.refusalIsAnswer ? ARES_FLAG_NOCHECKRESP : 0);
  int mask = ARES_OPT_TIMEOUTMS | ARES_OPT_MAXTIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_QUERY_CACHE |
             ARES_OPT_FLAGS;
  if (!options_.resolvConf.empty()) {
    settings.resolvconf_path = const_cast<char*>(options_.resolvConf.c_str());
    mask |= ARES_OPT_RESOLVCONF;
  }
  const LoopedChannel channel(loop_, settings, mask);
  if (const ares_status_t status = startChannel(channel, options_); status != ARES_SUCCESS)
    return std::vector<DnsAnswer>(questions.size(), failedWith(DnsFailure::notStarted, status));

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
    send(channel.get(), questions[i], asked.back());
  }
  channel.drive();
  kit::MutexLock lock(batch.mu);
  while (batch.left > 0) batch.done.wait();
  return std::move(batch.answers);
}

}  // namespace dnslens
