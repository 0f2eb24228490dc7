// The headless host's navigation dialogs: answers from a queue a test fills,
// a log of every dialog run, sheets answered from the event loop.
#include <cstdio>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "HeadlessHost.h"
#include "HeadlessInternal.h"
#include "NavigationInternal.h"

namespace {

HeadlessScript<HeadlessNavAnswer, HeadlessNavRecord> gScript;

// A sheet waiting for its zero-delay timer, with the answer already chosen and logged when it was
// shown.
struct PendingSheet {
  EventLoopTimerRef timer = nullptr;
  NavAnswer answer;
};
// Allocated once and never destroyed, so the map is still usable while statics are torn down at
// exit. Keyed by dialog, so each dialog has at most one entry.
std::unordered_map<NavDialogRef, PendingSheet>& Pending() {
  static auto* m = new std::unordered_map<NavDialogRef, PendingSheet>;
  return *m;
}

// Takes the next scripted answer and logs the dialog with it.
NavAnswer Answer(const NavRequest& r) {
  // Stays default-built when nothing is queued; the offered-action check below applies to it as to
  // a queued answer.
  NavAnswer answer;
  {
    std::lock_guard<std::mutex> lock(gScript.lock);
    if (!gScript.answers.empty()) {
      const HeadlessNavAnswer& a = gScript.answers.front();
      answer.action = a.action;
      answer.paths = a.paths;
      answer.saveName = a.saveName;
      gScript.answers.pop_front();
    }
    // An action this kind of dialog does not offer becomes a cancel, and that cancel is what gets
    // logged and returned.
    if (!NavKindOffers(r.kind, answer.action)) {
      std::fprintf(stderr, "  (queued navigation answer %u is not offered by a %s dialog; cancelled)\n",
                   unsigned(answer.action), NavKindName(r.kind));
      answer.action = kNavUserActionCancel;
    }
    gScript.log.push_back(HeadlessNavRecord{NavKindName(r.kind), r.title, r.clientName, r.saveFileName,
                                            r.location, r.preferenceKey, r.optionFlags, r.modality, r.parent,
                                            r.documentCount, r.saveChangesAction, r.customControl, r.customSize,
                                            answer.action});
  }
  std::fprintf(stderr, "Navigation dialog (%s) \"%s\": answer %u\n", NavKindName(r.kind), r.title.c_str(),
               unsigned(answer.action));
  return answer;
}

// A modal dialog is answered at once, inside the call.
void RunModal(const NavRequest& request, NavAnswer* answer) { *answer = Answer(request); }

void FireSheet(EventLoopTimerRef, void* data) {
  auto dialog = static_cast<NavDialogRef>(data);
  auto it = Pending().find(dialog);
  // A sheet dismissed before its timer fired has no entry, so nothing is answered.
  if (it == Pending().end()) return;
  RemoveEventLoopTimer(it->second.timer);
  NavAnswer answer = it->second.answer;
  // The entry is erased before NavDialogAnswered runs, so code it calls finds no stale sheet for
  // this dialog.
  Pending().erase(it);
  NavDialogAnswered(dialog, answer);
}

bool ShowSheet(const NavRequest& request) {
  PendingSheet sheet;
  // The answer is taken and logged before the timer is installed, so a failed install still uses
  // up one queued answer.
  sheet.answer = Answer(request);
  if (InstallEventLoopTimer(GetMainEventLoop(), 0, 0, FireSheet, request.dialog, &sheet.timer) != noErr) return false;
  Pending()[request.dialog] = sheet;
  return true;
}

// Cancels a pending sheet without answering it; an unknown dialog is ignored.
void Dismiss(NavDialogRef dialog) {
  auto it = Pending().find(dialog);
  if (it == Pending().end()) return;
  RemoveEventLoopTimer(it->second.timer);
  Pending().erase(it);
}

}  // namespace

const NavPresenter kHeadlessNavPresenter = {RunModal, ShowSheet, Dismiss};

void HeadlessQueueNavAnswer(const HeadlessNavAnswer& answer) { gScript.Queue(answer); }

void HeadlessClearNavAnswers() { gScript.ClearAnswers(); }

std::vector<HeadlessNavRecord> HeadlessCopyNavLog() { return gScript.CopyLog(); }

void HeadlessClearNavLog() { gScript.ClearLog(); }
