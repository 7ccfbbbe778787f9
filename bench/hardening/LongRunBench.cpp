// Ten thousand tag operations in a row against the simulated unit (fast
// mode), over one real serial port and link, with random faults: does the
// program stay flat? Prints resident memory after the warm-up and at the
// end, open file descriptors before and after, the CSV rows on disk against
// the operations that were read or verified, and how long it all took.
//
//   long_run_bench [--ops N] [--seed S] [--fault-rate R] [--warm-up W] [--real-pauses]
//
// The session with its operations, the link, the serial port and the CSV
// writer are the real ones; the window around the session is a set of small
// fakes that keep counts, not text (the event log's own text is what a long session grows by
// and is left out here). An operation that ends in a serial-port error (the
// unit unplugged) is followed by plugging the unit back in and re-opening
// the port by its name, as a user would through Preferences; a tag taken out
// by a fault is put back.
//
// Unanswered exchanges cost real time (500 ms per try, 2 s for missing read
// data), so faults are drawn for a few percent of the operations, cheap ones
// more often than slow ones. The pauses the write operations make before and
// after the reset between writing and reading back (250 to 350 ms, for a
// real unit to settle) are skipped unless --real-pauses: the unit in fast
// mode needs none, and they would add about 40 minutes.
#include "quendrix/base/LocalClock.h"
#include "quendrix/link/Clock.h"
#include "quendrix/link/EComPort.h"
#include "quendrix/log/CsvLog.h"
#include "quendrix/log/DateTimeText.h"
#include "quendrix/ops/OperationPlan.h"
#include "quendrix/session/TagSession.h"
#include "support/SimRig.h"

#include <QDateTime>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qx::sim::CommandKind;
using qx::sim::Fault;
using Steady = std::chrono::steady_clock;

// ------------------------------------------------------------ the process

long ResidentKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

int OpenDescriptors() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                ++n;
        ::closedir(d);
        --n; // the directory being read
    }
    return n;
}

// ------------------------------------------------------ the window's fakes

class Dialogs final : public qx::IUserDialogs {
public:
    bool Confirm(const std::string&) override { return true; }
    void ShowMessage(const std::string&) override { ++messages; }
    std::uint64_t messages = 0;
};

class Progress final : public qx::IProgressWindow {
public:
    void ShowProgress() override {}
    void SetProgressText(const std::string&) override {}
    void HideProgress() override {}
};

QDateTime ToQDateTime(const qx::CivilDateTime& t) {
    return QDateTime(qx::ToQDate(t), qx::ToQTime(t));
}

class Wall final : public qx::ILocalTime {
public:
    qx::CivilDateTime Now() const override { return qx::LocalNow(); }
    std::string DateText(const qx::CivilDateTime& t) const override {
        return ToQDateTime(t).toString("dd/MM/yyyy").toStdString();
    }
    std::string DateTimeText(const qx::CivilDateTime& t) const override {
        return ToQDateTime(t).toString("dd/MM/yyyy HH:mm:ss").toStdString();
    }
};

// Counts event lines by outcome and the session's CSV rows, which go to disk
// as the program writes them.
class Log final : public qx::ISessionView {
public:
    explicit Log(std::string folder)
        : csv([folder = std::move(folder)] {
              return qx::CsvLogPlace{folder, "Tag", qx::CodePage(qx::CodePage::kWestern)};
          }) {}

    void ShowFields(qx::TagFieldMask) override {}

    void AddEventLine(const qx::CivilDateTime&, const std::string& outcome) override {
        ++lines;
        ++outcomes[outcome];
    }

    // Only a row that could not be written says something in the system's
    // encoding here: the bench opens the port itself.
    void AddSystemEventLine(const qx::CivilDateTime& at, const std::string& outcome) override {
        ++rowsLost;
        AddEventLine(at, outcome);
    }

    void RowLogged(qx::CsvLogKind, const qx::CsvFields&) override { ++rowsLogged; }

    qx::CsvFileLog csv;
    std::uint64_t lines = 0;
    std::map<std::string, std::uint64_t> outcomes;
    std::uint64_t rowsLogged = 0;
    std::uint64_t rowsLost = 0;
};

// The pauses of the write operations: real, or skipped.
class PauseClock final : public qx::Clock {
public:
    explicit PauseClock(bool real) : real_(real) {}
    std::int64_t NowMs() const override { return steady_.NowMs(); }
    void SleepMs(int ms) override {
        if (real_)
            steady_.SleepMs(ms);
    }

private:
    bool real_;
    qx::SteadyClock steady_;
};

// ------------------------------------------------------ operations, faults

struct Operation {
    std::string name;
    std::function<void(qx::TagSession&)> run;
    std::vector<int> blocks; // written, in order, when nothing goes wrong
    unsigned commands;       // sent when nothing goes wrong
    // The plan's own check boxes ticked ("Clear Sample Info", "Set tube status").
    const qx::OperationPlan* ticked = nullptr;
};

// The two reads, then every write operation's plan, once as it is and once
// more with its check box ticked where it has one.
const std::vector<Operation>& Operations() {
    static const std::vector<Operation> ops = [] {
        std::vector<Operation> all{
            {"Read TAG Info", [](qx::TagSession& o) { o.ReadTagInfo(); }, {}, 1},
            {"Read Tube Information", [](qx::TagSession& o) { o.ReadTubeInfo(); }, {}, 1},
        };
        for (const qx::OperationPlan* plan : qx::kWritePlans) {
            auto run = [op = plan->op](qx::TagSession& o) { o.Run(op); };
            const auto blocks = qx::BlocksWritten(*plan);
            all.push_back({plan->name, run, blocks, qx::CommandsSent(*plan)});
            if (plan->sampleClearOption || plan->statusOption) {
                all.push_back(
                    {plan->sampleClearOption ? "  + Clear Sample Info" : "  + Set tube status", run,
                     qx::BlocksWritten(*plan, true, true), qx::CommandsSent(*plan, true, true),
                     plan});
            }
        }
        return all;
    }();
    return ops;
}

struct FaultDraw {
    const char* name;
    int weight;
    bool needsBlock; // needs a block the operation writes
};

// Cheap faults often, slow ones (unanswered tries, missing data) rarely.
const std::vector<FaultDraw>& FaultMix() {
    static const std::vector<FaultDraw> mix{
        {"stuck block", 20, true},
        {"reply=ack\\r\\n", 15, false},
        {"unplug", 15, false},
        {"reply=ACK on a block", 10, true},
        {"reply=\\nack on a block", 10, true},
        {"noanswer, first try", 10, true},
        {"delay=600, first try", 5, true},
        {"noanswer, every try", 5, true},
        {"remove tag", 4, true},
        {"short read-back", 3, true},
        {"trickle=29", 3, false},
    };
    return mix;
}

Fault MakeFault(const std::string& kind, const Operation& op, std::mt19937& rng) {
    auto pick = [&](unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(rng); };
    const int block =
        op.blocks.empty() ? -1 : op.blocks[pick(static_cast<unsigned>(op.blocks.size()))];
    if (kind == "stuck block")
        return Fault::StuckBlock(block);
    if (kind == "reply=ack\\r\\n")
        return Fault::Reply("ack\r\n");
    if (kind == "unplug")
        return Fault::UnplugAfter(pick(op.commands));
    if (kind == "reply=ACK on a block")
        return Fault::Reply("ACK").Block(block);
    if (kind == "reply=\\nack on a block")
        return Fault::Reply("\nack").Block(block);
    if (kind == "noanswer, first try")
        return Fault::NoAnswer().Block(block).Nth(1);
    if (kind == "delay=600, first try")
        return Fault::Delay(600).Block(block).Nth(1);
    if (kind == "noanswer, every try")
        return Fault::NoAnswer().Block(block);
    if (kind == "remove tag")
        return Fault::RemoveTagAfter(pick(static_cast<unsigned>(op.blocks.size()) + 1));
    if (kind == "short read-back")
        return Fault::ShortData(pick(105)).On(CommandKind::Read);
    return Fault::Trickle(29);
}

bool IsVerifiedWithRow(const std::string& outcome) {
    if (outcome == qx::kReadTagOkEvent || outcome == qx::kReadTubeOkEvent)
        return true;
    for (const qx::OperationPlan* plan : qx::kWritePlans)
        if (plan->csvOperation && outcome == plan->successEvent)
            return true;
    return false;
}

std::uint64_t CsvRowsOnDisk(const std::string& folder) {
    std::uint64_t rows = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        std::ifstream in(e.path(), std::ios::binary);
        std::string line;
        bool header = true;
        while (std::getline(in, line)) {
            if (!header)
                ++rows;
            header = false;
        }
    }
    return rows;
}

} // namespace

int main(int argc, char** argv) {
    int total = 10000;
    unsigned seed = 20261206;
    double faultRate = 0.03;
    int warmUp = 500;
    bool realPauses = false;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--ops") == 0 && more)
            total = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--seed") == 0 && more)
            seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else if (std::strcmp(argv[i], "--fault-rate") == 0 && more)
            faultRate = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--warm-up") == 0 && more)
            warmUp = std::max(0, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--real-pauses") == 0)
            realPauses = true;
        else {
            std::fprintf(stderr,
                         "usage: %s [--ops N] [--seed S] [--fault-rate R] [--warm-up W] "
                         "[--real-pauses]\n",
                         argv[0]);
            return 2;
        }
    }
    warmUp = std::min(warmUp, total);

    std::string tmpl = (fs::temp_directory_path() / "quendrix-longrun-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = tmpl;
    const std::string csvFolder = (dir / "logs").string();

    qx::sim::SimOptions options;
    options.linkPath = (dir / "ports" / "COM1").string();
    options.timing.enabled = false;
    options.log = [](const std::string&) {};
    qx::test::SimLine line(options);
    qx::sim::UnitSimulator& unit = line.unit;
    qx::PosixComPort& port = line.port;
    const std::string tagId = line.tagId;
    PauseClock pauses(realPauses);
    Dialogs dialogs;
    Progress progress;
    Log log(csvFolder);
    Wall wall;
    qx::TagSession ops(
        qx::SessionServices{line.link, pauses, dialogs, progress, log, log.csv, wall, {}});
    qx::FormState& form = ops.State();
    form.useCurrentTimeStart = true;
    form.useCurrentTimeEnd = true;
    form.endStatus = 3;
    form.clearStatus = 6;

    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> chance(0, 1);
    int mixTotal = 0;
    for (const auto& d : FaultMix())
        mixTotal += d.weight;

    std::map<std::string, std::uint64_t> faultsSet;
    std::uint64_t portErrors = 0, otherErrors = 0, reopened = 0;
    long rssWarm = 0;
    int fdsBefore = OpenDescriptors();
    double warmS = 0;
    const auto start = Steady::now();
    for (int n = 0; n < total; ++n) {
        if (n == warmUp) {
            rssWarm = ResidentKb();
            warmS = std::chrono::duration<double>(Steady::now() - start).count();
        }
        const auto& all = Operations();
        const Operation& op =
            all[std::uniform_int_distribution<std::size_t>(0, all.size() - 1)(rng)];
        form.record = qx::test::FormRecord();
        for (const qx::OperationPlan* plan : qx::kWritePlans) {
            for (bool qx::FormState::*box : {plan->sampleClearOption, plan->statusOption})
                if (box)
                    form.*box = op.ticked == plan;
        }

        if (chance(rng) < faultRate) {
            const FaultDraw* draw = nullptr;
            do {
                int w = std::uniform_int_distribution<int>(0, mixTotal - 1)(rng);
                for (const auto& d : FaultMix()) {
                    if (w < d.weight) {
                        draw = &d;
                        break;
                    }
                    w -= d.weight;
                }
            } while (draw->needsBlock && op.blocks.empty());
            unit.AddFault(MakeFault(draw->name, op, rng));
            ++faultsSet[draw->name];
        }
        try {
            op.run(ops);
        } catch (const qx::EComPort&) {
            ++portErrors;
        } catch (const std::exception& e) {
            ++otherErrors;
            std::fprintf(stderr, "%s: %s\n", op.name.c_str(), e.what());
        }

        // Back to a unit that behaves, with the tag in the field and the
        // port open, before the next operation.
        unit.ClearFaults();
        unit.WaitIdle();
        if (!unit.Plugged()) {
            unit.Plug();
            port.Close();
            try {
                port.Open();
                ++reopened;
            } catch (const qx::EComPort& e) {
                std::fprintf(stderr, "re-opening the port: %s\n", e.what());
                return 1;
            }
        }
        if (!unit.TagInField())
            unit.PutInField(tagId);
    }
    const double totalS = std::chrono::duration<double>(Steady::now() - start).count();
    const long rssEnd = ResidentKb();
    const int fdsAfter = OpenDescriptors();

    std::uint64_t verified = 0;
    for (const auto& [outcome, count] : log.outcomes)
        if (IsVerifiedWithRow(outcome))
            verified += count;
    const std::uint64_t rows = CsvRowsOnDisk(csvFolder);
    std::uint64_t faults = 0;
    for (const auto& [name, count] : faultsSet)
        faults += count;

    std::printf("Long run: %d tag operations in a row against the simulated unit (fast mode),\n"
                "seed %u, faults on %.1f%% of the operations, write pauses %s.\n\n",
                total, seed, faultRate * 100, realPauses ? "real" : "skipped");
    std::printf("Time: %.1f s in all, %.2f ms per operation on average (warm-up of %d: %.1f s)\n",
                totalS, totalS * 1000 / total, warmUp, warmS);
    std::printf("Resident memory: %.1f MB after the warm-up, %.1f MB at the end: growth %+.2f MB "
                "(limit 5 MB: %s)\n",
                rssWarm / 1024.0, rssEnd / 1024.0, (rssEnd - rssWarm) / 1024.0,
                rssEnd - rssWarm < 5 * 1024 ? "within" : "EXCEEDED");
    std::printf("Open file descriptors: %d before, %d after (%s); port re-opened %llu times\n",
                fdsBefore, fdsAfter, fdsAfter == fdsBefore ? "no leak" : "LEAK",
                static_cast<unsigned long long>(reopened));
    std::printf("CSV rows on disk: %llu; operations read or verified (with a row): %llu (%s); "
                "rows not written: %llu\n",
                static_cast<unsigned long long>(rows), static_cast<unsigned long long>(verified),
                rows == verified && log.rowsLogged == verified ? "equal" : "DIFFERENT",
                static_cast<unsigned long long>(log.rowsLost));
    std::printf("Event lines: %llu; message boxes: %llu; serial-port errors: %llu; other errors: "
                "%llu\n",
                static_cast<unsigned long long>(log.lines),
                static_cast<unsigned long long>(dialogs.messages),
                static_cast<unsigned long long>(portErrors),
                static_cast<unsigned long long>(otherErrors));
    std::printf("\nOutcomes:\n");
    for (const auto& [outcome, count] : log.outcomes)
        std::printf("  %7llu  %s\n", static_cast<unsigned long long>(count), outcome.c_str());
    std::printf("Faults set (%llu):\n", static_cast<unsigned long long>(faults));
    for (const auto& [name, count] : faultsSet)
        std::printf("  %7llu  %s\n", static_cast<unsigned long long>(count), name.c_str());
    const auto stats = unit.Stats();
    std::printf("Unit: %llu commands, %llu answered, %llu unanswered, %llu malformed\n",
                static_cast<unsigned long long>(stats.commands),
                static_cast<unsigned long long>(stats.answered),
                static_cast<unsigned long long>(stats.unanswered),
                static_cast<unsigned long long>(stats.malformed));

    port.Close();
    fs::remove_all(dir);
    const bool ok = rssEnd - rssWarm < 5 * 1024 && fdsAfter == fdsBefore && rows == verified &&
                    otherErrors == 0;
    return ok ? 0 : 1;
}
