// SPDX-License-Identifier: GPL-3.0-or-later
#include "dump.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "cp1252.h"
#include "failure.h"
#include "health.h"
#include "listen.h"
#include "output.h"
#include "replay.h"
#include "submit.h"
#include "telemetrytable.h"

namespace velkor {

namespace {

// Failures go to standard error as they happen; what was printed before them
// goes out first so that the two streams read in order on a terminal.
class FailureLog {
  public:
    FailureLog(OutBuffer& out, std::FILE* errors) : out_(out), errors_(errors) {}

    void Note(const Reported& reported) {
        if (reported) Print(*reported);
    }
    void Print(const std::string& message) {
        if (first_.empty()) first_ = DisplayTextToUtf8(message);
        PrintMessage(out_, errors_, DisplayTextToUtf8(message));
    }
    bool Failed() const { return !first_.empty(); }
    const std::string& First() const { return first_; }  // in UTF-8

  private:
    OutBuffer& out_;
    std::FILE* errors_;
    std::string first_;  // the first failure reported
};

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void WriteHex(Replay& replay, OutBuffer& out, FailureLog& log) {
    const bool openFailed = log.Failed();
    const TForm1& form = replay.Form();
    if (!form.Writehexfile1.Enabled()) {
        // The Open said why in Label5 when it did not fail.
        const bool labelSays = !openFailed && form.Label5.Visible();
        log.Print(labelSays ? "no .HEX file written: " + Trimmed(form.Label5.Text())
                            : "no .HEX file written");
        return;
    }
    const Reported reported = replay.WriteHex();
    log.Note(reported);
    if (reported) return;
    out.Append(DisplayTextToUtf8(form.Edit1.Text()));  // " Writing NAME.HEX"
    out.Append('\n');
}

void ShowReplay(const DumpOptions& options, ReplayFormat& format, FailureLog& log) {
    Replay replay(options.captures.front(), RegionalSettingsFromLocale());
    log.Note(replay.Start());
    const TForm1& form = replay.Form();
    Reported reported = replay.Open();
    log.Note(reported);
    format.Shown(DumpEvent::Open, form, reported);
    for (std::int32_t click = 1; click < form.Frames.FrameCount && form.UpDown1.Visible();
         ++click) {
        reported = replay.StepUp();
        log.Note(reported);
        format.Shown(DumpEvent::Step, form, reported);
    }
}

// The captures opened as the window opens them, with the same failures, and
// the table that merges what they loaded.
class OpenedCaptures {
  public:
    OpenedCaptures(const std::vector<std::string>& captures, FailureLog& log) {
        std::vector<const FrameSource*> tableSources;
        for (const std::string& capture : captures) {
            auto& replay = replays_.emplace_back(
                std::make_unique<Replay>(capture, RegionalSettingsFromLocale()));
            log.Note(replay->Start());
            log.Note(replay->Open());
            sources_.push_back(std::make_unique<CaptureSource>(replay->Form().Frames));
            tableSources.push_back(sources_.back().get());
        }
        table_ = std::make_unique<TelemetryTable>(std::move(tableSources));
    }
    const TelemetryTable& Table() const { return *table_; }

  private:
    std::vector<std::unique_ptr<Replay>> replays_;
    std::vector<std::unique_ptr<CaptureSource>> sources_;
    std::unique_ptr<TelemetryTable> table_;
};

void WriteTable(const DumpOptions& options, TableFormat& format, FailureLog& log) {
    const OpenedCaptures opened(options.captures, log);
    const TelemetryTable& table = opened.Table();
    format.Begin(table.Columns());
    for (std::size_t row = 0; row < table.RowCount(); ++row) format.Row(table.Row(row));
    format.End();
}

// A bad limits file is a failure of the run: nothing is judged by other limits.
int WriteEvents(const DumpOptions& options, OutBuffer& out, FailureLog& log) {
    LimitsTable limits;
    try {
        limits = LoadLimits(options.limits);
    } catch (const LimitsError& error) {
        log.Print(error.what());
        return kExitFailure;
    }
    const OpenedCaptures opened(options.captures, log);
    PrintEvents(opened.Table(), limits, options.format, out);
    return log.Failed() ? kExitFailure : kExitOk;
}

// Whatever keeps the latest values from being judged is UNKNOWN, on the line.
int Check(const DumpOptions& options, OutBuffer& out, FailureLog& log) {
    const CheckResult result = [&] {
        try {
            const LimitsTable limits = LoadLimits(options.limits);
            const OpenedCaptures opened(options.captures, log);
            if (log.Failed()) return CheckUnknown(log.First());
            return CheckLatest(opened.Table(), limits);
        } catch (const LimitsError& error) {
            return CheckUnknown(error.what());
        }
    }();
    out.Append(result.line);
    out.Append('\n');
    return result.status;
}

// A wrong command line of --check: UNKNOWN on the plugin's line, the usage
// on standard error.
int CheckRefused(const std::string& problem, int outFd, std::FILE* errors) {
    std::fprintf(errors, "velkor-dump: %s\n%s", problem.c_str(), kSynopsis);
    try {
        OutBuffer out(WriteAllTo(outFd, "standard output"));
        out.Append(CheckUnknown(problem).line);
        out.Append('\n');
        out.Flush();
    } catch (const Failure& failure) {
        std::fprintf(errors, "velkor-dump: %s\n", failure.what());
    }
    return kCheckUnknown;
}

}  // namespace

void PrintMessage(OutBuffer& out, std::FILE* errors, std::string_view message) {
    out.Flush();
    std::fprintf(errors, "velkor-dump: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(errors);
}

int RunDump(const DumpOptions& options, OutBuffer& out, std::FILE* errors) {
    FailureLog log(out, errors);
    if (options.health != HealthMode::None) {
        const int status = options.health == HealthMode::Events ? WriteEvents(options, out, log)
                                                                : Check(options, out, log);
        out.Flush();
        return status;
    }
    if (options.writeHex) {
        Replay replay(options.captures.front(), RegionalSettingsFromLocale());
        log.Note(replay.Start());
        log.Note(replay.Open());
        WriteHex(replay, out, log);
    } else {
        const Output output = MakeOutput(options.format, out);
        if (const auto* replay = std::get_if<std::unique_ptr<ReplayFormat>>(&output)) {
            ShowReplay(options, **replay, log);
        } else {
            WriteTable(options, *std::get<std::unique_ptr<TableFormat>>(output), log);
        }
    }
    out.Flush();
    return log.Failed() ? kExitFailure : kExitOk;
}

int DumpMain(std::span<const std::string_view> args, int outFd, std::FILE* errors) {
    DumpOptions options;
    try {
        options = ParseArguments(args);
        if (options.submit && !options.help) ResolveSubmission(*options.submit);
    } catch (const UsageError& error) {
        if (AsksForCheck(args)) return CheckRefused(error.what(), outFd, errors);
        std::fprintf(errors, "velkor-dump: %s\n%sTry 'velkor-dump --help'.\n", error.what(),
                     kSynopsis);
        return kExitUsage;
    }
    // What fails outside the window's commands (the output itself, or memory
    // running out) is reported as the window's failures are; --check cannot
    // tell the satellite's state then.
    const int failed = options.health == HealthMode::Check ? kCheckUnknown : kExitFailure;
    const auto fail = [errors, failed](const Failure& failure) {
        std::fprintf(errors, "velkor-dump: %s\n", MessageBoxText(failure.what()).c_str());
        return failed;
    };
    // Never waits for its reader: the recording goes first.
    if (options.listen) return RunListen(options, outFd, errors);
    try {
        OutBuffer out(WriteAllTo(outFd, "standard output"));
        if (options.help) {
            out.Append(kSynopsis);
            out.Append(kOptionsHelp);
            out.Flush();
            return kExitOk;
        }
        return options.submit ? RunSubmit(options, out, errors) : RunDump(options, out, errors);
    } catch (const OutputError& failure) {  // said in plain words, not as the window says
        std::fprintf(errors, "velkor-dump: %s\n", failure.what());
        return failed;
    } catch (const Failure& failure) {
        return fail(failure);
    } catch (const std::bad_alloc&) {
        return fail(OutOfMemory());
    } catch (const std::exception& fault) {  // a fault of ours: still no abort
        std::fprintf(errors, "velkor-dump: %s\n", fault.what());
        return failed;
    }
}

}  // namespace velkor
