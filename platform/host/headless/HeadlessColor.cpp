// The headless host's colour picker: answers from a queue a test fills, and
// a log of every request.
#include <cstdio>
#include <deque>
#include <mutex>

#include "ColorPickerInternal.h"
#include "HeadlessHost.h"
#include "HeadlessInternal.h"

namespace {

HeadlessScript<HeadlessColorAnswer, HeadlessColorRecord> gScript;

}  // namespace

bool HeadlessPresentColor(const ColorRequest& request, RGBColor* chosen) {
  // With nothing queued the picker is cancelled: nothing changes unasked.
  HeadlessColorAnswer answer{false, request.input};
  {
    std::lock_guard<std::mutex> lock(gScript.lock);
    if (!gScript.answers.empty()) {
      answer = gScript.answers.front();
      gScript.answers.pop_front();
    }
    gScript.log.push_back(HeadlessColorRecord{request.prompt, request.input, answer.chosen, answer.color});
  }
  std::fprintf(stderr, "Colour picker \"%s\": %s\n", request.prompt.c_str(), answer.chosen ? "chosen" : "cancelled");
  if (answer.chosen) *chosen = answer.color;
  return answer.chosen;
}

void HeadlessQueueColorAnswer(const HeadlessColorAnswer& answer) { gScript.Queue(answer); }

void HeadlessClearColorAnswers() { gScript.ClearAnswers(); }

std::vector<HeadlessColorRecord> HeadlessCopyColorLog() { return gScript.CopyLog(); }

void HeadlessClearColorLog() { gScript.ClearLog(); }
