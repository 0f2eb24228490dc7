// The headless host's font panel: picks from a queue a test fills, given from
// the event loop after the panel is shown, picks made directly by a test, and
// a log of what the panel showed.
#include <cstdio>
#include <deque>
#include <mutex>

#include "FontPanelInternal.h"
#include "HeadlessHost.h"
#include "HeadlessInternal.h"

namespace {

// Queued picks and the log of what the panel showed; its lock guards both, and every read or
// change of them here takes it first.
HeadlessScript<HeadlessFontAnswer, HeadlessFontRecord> gScript;
// The one pending zero-delay timer that gives queued picks, or nullptr when none is installed.
EventLoopTimerRef gTimer = nullptr;

// Can be called with no timer installed; clearing gTimer keeps a later call from removing the same
// timer twice.
void StopTimer() {
  if (gTimer) RemoveEventLoopTimer(gTimer);
  gTimer = nullptr;
}

// Gives queued picks in order until the queue empties, the panel is hidden or a pick closes it;
// e.g. queue {Times, close=false}, {empty family} selects Times, then closes. The lock is dropped
// before calling the panel.
void GiveAnswers(EventLoopTimerRef, void*) {
  StopTimer();
  for (;;) {
    HeadlessFontAnswer answer;
    {
      std::lock_guard<std::mutex> lock(gScript.lock);
      if (gScript.answers.empty()) return;
      answer = gScript.answers.front();
      gScript.answers.pop_front();
    }
    // A pick popped while the panel is hidden is dropped, not put back.
    if (!FPIsFontPanelVisible()) return;
    if (!answer.family.empty()) FontPanelUserSelected(answer.family, answer.style, answer.size);
    if (answer.close || answer.family.empty()) {
      FontPanelUserClosed();
      return;
    }
  }
}

void Log(const FontPanelRequest& request, bool update) {
  std::lock_guard<std::mutex> lock(gScript.lock);
  gScript.log.push_back(HeadlessFontRecord{request.family, request.style, request.size, update});
}

// Picks are scheduled only if some are queued when the panel shows; ones queued later wait for the
// next Show.
void Show(const FontPanelRequest& request) {
  Log(request, false);
  std::fprintf(stderr, "Font panel shown with \"%s\" %d pt\n", request.family.c_str(), int(request.size));
  bool queued = false;
  {
    std::lock_guard<std::mutex> lock(gScript.lock);
    queued = !gScript.answers.empty();
  }
  // Removing the old timer first means a second Show replaces the pending timer rather than adding
  // another.
  StopTimer();
  if (queued) InstallEventLoopTimer(GetMainEventLoop(), 0, 0, GiveAnswers, nullptr, &gTimer);
}

void Hide() { StopTimer(); }

void Update(const FontPanelRequest& request) { Log(request, true); }

}  // namespace

const FontPanelPresenter kHeadlessFontPanelPresenter = {Show, Hide, Update};

void HeadlessQueueFontAnswer(const HeadlessFontAnswer& answer) { gScript.Queue(answer); }

void HeadlessClearFontAnswers() { gScript.ClearAnswers(); }

std::vector<HeadlessFontRecord> HeadlessCopyFontLog() { return gScript.CopyLog(); }

void HeadlessClearFontLog() { gScript.ClearLog(); }

bool HeadlessFontPanelChoose(const std::string& family, SInt16 style, SInt16 size) {
  // Gives a pick directly, without touching the queue; false when no panel is shown.
  if (!FPIsFontPanelVisible()) return false;
  FontPanelUserSelected(family, style, size);
  return true;
}

bool HeadlessFontPanelClose() {
  if (!FPIsFontPanelVisible()) return false;
  // Stopping the timer first keeps queued picks from arriving after the close; they stay queued
  // for the next Show.
  StopTimer();
  FontPanelUserClosed();
  return true;
}
