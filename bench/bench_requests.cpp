// What every activity report costs the client, and what a search reply costs to read.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "app/remote/reply_decoding.h"
#include "app/remote/tracker_protocol.h"
#include "tests/support/test_secrets.h"

namespace {

using namespace kestro::app::remote;

// Times one activity report as the client builds it: the signature over email, address, process
// name and task, then the body that carries it. The signature is moved into the body, so each
// iteration signs afresh, and DoNotOptimize keeps the unused body from being optimised away.
void BuildAndSignActivityReport(benchmark::State& state) {
    const std::string email = "ivan.petrov@kestro.example";
    const std::string macaddr = "AaBbCcDd12345678";
    const std::string processName = "Проводник";
    const std::string task = "KT-101";
    const std::string secret = kestro::test::kSignatureSecret;
    for (auto _ : state) {
        std::string sig = signActivity(email, macaddr, processName, task, secret);
        std::string body = activityReportBody({processName, task, false, std::move(sig), macaddr});
        benchmark::DoNotOptimize(body);
    }
}
BENCHMARK(BuildAndSignActivityReport);

// The ten issues are built and serialised once, before the timed loop, so only decoding and
// parsing the reply is measured, not making it.
void DecodeAndParseSearchReply(benchmark::State& state) {
    nlohmann::json issues = nlohmann::json::array();
    for (int i = 1; i <= 10; ++i) {
        issues.push_back(
            {{"id", std::to_string(10000 + i)},
             {"key", "KT-" + std::to_string(100 + i)},
             {"self", "https://jira.example.com/rest/api/2/issue/" + std::to_string(10000 + i)},
             {"fields",
              {{"summary", "Исправить расчёт отпускных за квартал, задача " + std::to_string(i)},
               {"status", {{"name", "В работе"}}},
               {"priority", {{"name", "Major"}}}}}});
    }
    // Status 200 with a JSON content type that names its charset, shaped as a search reply with
    // paging fields around the issues.
    const HttpResponse reply{
        200, "application/json;charset=UTF-8",
        nlohmann::json{{"startAt", 0}, {"maxResults", 10}, {"total", 10}, {"issues", issues}}
            .dump()};
    for (auto _ : state) {
        nlohmann::json parsed = parseJsonReply(reply, "GET /rest/api/2/search");
        benchmark::DoNotOptimize(parsed);
    }
    // Throughput is iterations times body length: 1000 iterations over a body of N bytes count as
    // 1000 times N bytes processed.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(reply.body.size()));
}
BENCHMARK(DecodeAndParseSearchReply);

}  // namespace

// The library's own main; no Qt application is created, since nothing here uses Qt.
BENCHMARK_MAIN();
