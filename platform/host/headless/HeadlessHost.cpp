// The headless host's side of the event core: scripted alert answers with a
// log of the alerts shown, counted beeps, recorded launch requests, and the
// virtual clock's controls.
#include <cstdio>
#include <deque>
#include <mutex>
#include <vector>

#include "EventsInternal.h"
#include "HeadlessHost.h"
#include "HeadlessInternal.h"

namespace {

// Alert answers and log; its lock also keeps the launches and beeps.
HeadlessScript<SInt16, HeadlessAlertRecord> gScript;
// Launch requests and the beep count share gScript.lock with the alert answers.
std::vector<HeadlessLaunchRequest> gLaunches;
int gBeeps = 0;

// A value outside the four kinds is named "plain".
const char* KindName(AlertType kind) {
  switch (kind) {
    case kAlertStopAlert: return "stop";
    case kAlertNoteAlert: return "note";
    case kAlertCautionAlert: return "caution";
    case kAlertPlainAlert: return "plain";
  }
  return "plain";
}

}  // namespace

// The alert is printed before any lock is taken; with nothing queued the alert's own default
// button is the answer.
SInt16 HeadlessPresentAlert(const AlertRequest& request) {
  std::fprintf(stderr, "Alert (%s): %s\n", KindName(request.kind), request.error.c_str());
  if (!request.explanation.empty()) std::fprintf(stderr, "  %s\n", request.explanation.c_str());

  std::lock_guard<std::mutex> lock(gScript.lock);
  SInt16 answer = request.defaultButton;
  if (!gScript.answers.empty()) {
    SInt16 queued = gScript.answers.front();
    gScript.answers.pop_front();
    // A queued answer that names no button of this alert is still consumed, so the next queued
    // answer goes to the next alert.
    if (AlertHasButton(request, queued))
      answer = queued;
    else
      std::fprintf(stderr, "  (queued answer %d names no button of this alert; default taken)\n", queued);
  }
  // The log keeps the answer actually returned, which is the default when the queued one was
  // rejected.
  gScript.log.push_back(HeadlessAlertRecord{request.kind, request.error, request.explanation, request.okText,
                                            request.cancelText, request.otherText, request.helpButton,
                                            request.defaultButton, request.cancelButton, answer});
  return answer;
}

void HeadlessBeep() {
  std::lock_guard<std::mutex> lock(gScript.lock);
  ++gBeeps;
}

void HeadlessRecordLaunch(const std::string& application, const std::string& url) {
  // Prints "Open <url> with <app>", or just "Open <url>" when no application was named.
  std::fprintf(stderr, "Open %s%s%s\n", url.c_str(), application.empty() ? "" : " with ", application.c_str());
  std::lock_guard<std::mutex> lock(gScript.lock);
  gLaunches.push_back(HeadlessLaunchRequest{application, url});
}

// These clock controls only forward to the platform clock.
void HeadlessUseVirtualClock(bool on) { PlatformClockSetVirtual(on); }
bool HeadlessUsingVirtualClock() { return PlatformClockIsVirtual(); }
void HeadlessAdvanceClock(EventTime seconds) { PlatformClockAdvanceBy(seconds); }

void HeadlessQueueAlertAnswer(SInt16 itemHit) { gScript.Queue(itemHit); }

void HeadlessClearAlertAnswers() { gScript.ClearAnswers(); }

std::vector<HeadlessAlertRecord> HeadlessCopyAlertLog() { return gScript.CopyLog(); }

void HeadlessClearAlertLog() { gScript.ClearLog(); }

int HeadlessBeepCount() {
  std::lock_guard<std::mutex> lock(gScript.lock);
  return gBeeps;
}

// Returns a copy, so the caller reads it after the lock is released.
std::vector<HeadlessLaunchRequest> HeadlessCopyLaunchRequests() {
  std::lock_guard<std::mutex> lock(gScript.lock);
  return gLaunches;
}

void HeadlessClearLaunchRequests() {
  std::lock_guard<std::mutex> lock(gScript.lock);
  gLaunches.clear();
}
