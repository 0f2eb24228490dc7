// Internal to the platform library: the headless host's answers to the event
// core (alerts, beeps, launch requests).
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "DesktopHost.h"

SInt16 HeadlessPresentAlert(const AlertRequest& request);
void HeadlessBeep();
void HeadlessRecordLaunch(const std::string& application, const std::string& url);

// The answers a test queues for a headless dialog, taken in order, and the log
// of what the dialog was asked, under one lock (a test may read them from a
// worker thread).
template <typename Answer, typename Record>
struct HeadlessScript {
  std::mutex lock;
  std::deque<Answer> answers;
  std::vector<Record> log;

  void Queue(const Answer& answer) {
    std::lock_guard<std::mutex> guard(lock);
    answers.push_back(answer);
  }
  void ClearAnswers() {
    std::lock_guard<std::mutex> guard(lock);
    answers.clear();
  }
  std::vector<Record> CopyLog() {
    std::lock_guard<std::mutex> guard(lock);
    return log;
  }
  void ClearLog() {
    std::lock_guard<std::mutex> guard(lock);
    log.clear();
  }
};
