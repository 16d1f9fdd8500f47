#include "dump.h"

#include <string>

#include "cp1252.h"
#include "failure.h"
#include "formats.h"
#include "replay.h"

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
    void Print(const std::string& cp1252Message) {
        failed_ = true;
        out_.Flush();
        std::fprintf(errors_, "velkor-dump: %s\n", Cp1252ToUtf8(cp1252Message).c_str());
    }
    bool Failed() const { return failed_; }

  private:
    OutBuffer& out_;
    std::FILE* errors_;
    bool failed_ = false;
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
    out.Append(Cp1252ToUtf8(form.Edit1.Text()));  // " Writing NAME.HEX"
    out.Append('\n');
}

void Dump(Replay& replay, Format& format, FailureLog& log) {
    const TForm1& form = replay.Form();
    Reported reported = replay.Open();
    log.Note(reported);
    format.Shown(DumpEvent::Open, form, reported);
    if (format.StepsThroughFrames()) {
        for (std::int32_t click = 1; click < form.Frames.FrameCount && form.UpDown1.Visible();
             ++click) {
            reported = replay.StepUp();
            log.Note(reported);
            format.Shown(DumpEvent::Step, form, reported);
        }
    }
    format.Finished(form);
}

}  // namespace

int RunDump(const DumpOptions& options, OutBuffer& out, std::FILE* errors) {
    FailureLog log(out, errors);
    Replay replay(options.capture, RegionalSettingsFromLocale());
    log.Note(replay.Start());
    if (options.writeHex) {
        log.Note(replay.Open());
        WriteHex(replay, out, log);
    } else {
        Dump(replay, *MakeFormat(options.format, out), log);
    }
    out.Flush();
    return log.Failed() ? kExitFailure : kExitOk;
}

int DumpMain(std::span<const std::string_view> args, int outFd, std::FILE* errors) {
    DumpOptions options;
    try {
        options = ParseArguments(args);
    } catch (const UsageError& error) {
        std::fprintf(errors, "velkor-dump: %s\n%sTry 'velkor-dump --help'.\n", error.what(),
                     kSynopsis);
        return kExitUsage;
    }
    OutBuffer out(outFd);
    if (options.help) {
        out.Append(kSynopsis);
        out.Append(kOptionsHelp);
        out.Flush();
        return kExitOk;
    }
    try {
        return RunDump(options, out, errors);
    } catch (const std::exception& error) {  // the output itself failed, or memory ran out
        std::fprintf(errors, "velkor-dump: %s\n", error.what());
        return kExitFailure;
    }
}

}  // namespace velkor
