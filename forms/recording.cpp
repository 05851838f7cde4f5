/*
 * MainRecording links a Recorder to the main window. Start asks the desktop's save dialog for a
 * path, opens the record file and builds a Recorder in the chosen row format. It then adds the
 * Recorder to the main window's reading stream, marks the caption and starts the recording timer.
 * Tick flushes on that timer and notices a failed write. Stop and the destructor end a running
 * recording through the Recorder, and Detach undoes the stream entry, caption and timer on every
 * way a running recording ends. Refuse reports both to standard error and in a warning box.
 */
#include "forms/recording.h"

#include <cstdio>

#include "connection/utf8_text.h"
#include "forms/main.h"
#include "readings/local_time.h"
#include "readings/record_file.h"

namespace tarvex {

namespace {

Text FromUtf8(const std::string& s) {
  Text t;
  Utf8ToText(s, t, true);
  return t;
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

MainRecording::MainRecording(TMainForm& main) : main_(main) {}

MainRecording::~MainRecording() { Stop("exit"); }

// Example: serial u"  AB 12 " drops the two leading spaces, turns the inner and final space into
// '_', strips the trailing '_' and yields "tarvex-AB_12-" followed by the stamp and ".csv".
Text MainRecording::ProposedFileName(const Text& serial, std::int64_t wallMs) {
  Text name = u"tarvex-";
  bool any = false;
  for (const char16_t c : serial) {
    const bool plain = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                       c == u'-' || c == u'_';
    // Spaces are skipped only before the first kept character; later ones become '_' like any
    // other character outside [0-9A-Za-z_-].
    if (c == u' ' && !any) continue;  // leading padding
    name += plain ? c : u'_';
    any = true;
  }
  while (!name.empty() && name.back() == u'_' && any) name.pop_back();  // trailing padding
  if (any) name += u'-';
  return name + FromUtf8(LocalFileStamp(wallMs)) + u".csv";
}

void MainRecording::Start() {
  Desktop* desktop = main_.services().desktop;
  // Without a desktop there is no save dialog, and a second Start while one runs is ignored.
  if (running() || desktop == nullptr) return;
  ReadingClock& clock = main_.readingClock();
  const Text regional = main_.formatSettings.decimalSeparator;
  // The dialog returns the index of the chosen type, so the regional entry must stay at index 1
  // for the check below.
  const std::vector<FileType> types = {
      {u"CSV (comma separated)", u"*.csv"},
      {u"CSV for spreadsheets (semicolon separated, decimal " + regional + u")", u"*.csv"},
  };
  const std::optional<SaveChoice> choice =
      desktop->AskSaveFile(main_.window(), desktop->DocumentsFolder(),
                           ProposedFileName(main_.state.serijska_st_glave, clock.WallMs()), types);
  // An empty path is treated like a cancelled dialog.
  if (!choice || choice->path.empty()) return;

  RowFormat format;
  // Index 0 keeps the default RowFormat.
  if (choice->fileType == 1) {
    format.kind = RowFormatKind::CsvRegional;
    format.regionalDecimalSeparator = TextToUtf8(regional);
  }
  std::string reason;
  std::unique_ptr<RecordFile> file = OpenRecordFile(choice->path, reason);
  if (!file) {
    Refuse(u"Cannot start recording: ", "cannot write " + choice->path + ": " + reason);
    return;
  }
  recorder_ = std::make_unique<Recorder>(std::move(file), choice->path, std::move(format), clock);
  // A Recorder can already report failure on construction; it is dropped before it is attached, so
  // nothing needs undoing.
  if (recorder_->failed()) {
    const std::string why = recorder_->failure();
    recorder_.reset();
    Refuse(u"Cannot start recording: ", why);
    return;
  }
  recorder_->SetFailureHandler([](const std::string& why) {
    // The box waits for the timer: this runs inside the poll cycle.
    std::fprintf(stderr, "tarvex-monitor: recording stopped: %s\n", why.c_str());
  });
  // The previous caption is saved so Detach can restore it exactly.
  main_.readings.Add(recorder_.get());
  captionBefore_ = main_.window().caption();
  main_.window().setCaption(captionBefore_ + u" - recording " + FromUtf8(BaseName(choice->path)));
  main_.RecordingTimer->start();
}

void MainRecording::Stop(const std::string& reason) {
  if (!running()) return;
  const bool ok = recorder_->Stop(reason);
  // The failure text is read before Detach destroys the Recorder.
  const std::string why = recorder_->failure();
  Detach();
  // A stop from the destructor ("exit") reports nothing.
  if (!ok && reason != "exit") Refuse(u"Recording stopped: ", why);
}

void MainRecording::Tick() {
  // A timer still firing after the recording ended stops itself.
  if (!running()) {
    main_.RecordingTimer->stop();
    return;
  }
  // A failure may already be set by a write in the poll cycle or come from this flush; either way
  // it falls through to the detach and warning below.
  if (!recorder_->failed()) recorder_->Flush();
  if (!recorder_->failed()) return;
  const std::string why = recorder_->failure();
  Detach();
  // Its line on standard error went out when the write failed.
  main_.services().messages.Warning(&main_.window(), u"Recording stopped: " + FromUtf8(why));
}

void MainRecording::Detach() {
  main_.readings.Remove(recorder_.get());
  recorder_.reset();
  main_.window().setCaption(captionBefore_);
  main_.RecordingTimer->stop();
}

void MainRecording::Refuse(const Text& what, const std::string& why) {
  std::fprintf(stderr, "tarvex-monitor: %s%s\n", TextToUtf8(what).c_str(), why.c_str());
  main_.services().messages.Warning(&main_.window(), what + FromUtf8(why));
}

}  // namespace tarvex
