// What the alerts the headless host answered said, for checks.
#pragma once

#include <string>
#include <vector>

#include "HeadlessHost.h"

// Each alert's explanation, or its message where it has none, in order.
inline std::vector<std::string> Alerts() {
  std::vector<std::string> texts;
  for (const HeadlessAlertRecord& record : HeadlessCopyAlertLog())
    texts.push_back(record.explanation.empty() ? record.error : record.explanation);
  return texts;
}

// Whether an alert said TEXT, as its message or its explanation.
inline bool AlertSaid(const std::string& text) {
  for (const HeadlessAlertRecord& record : HeadlessCopyAlertLog())
    if (record.explanation == text || record.error == text) return true;
  return false;
}
