/*
 * Runs child processes on behalf of TProcessUtils runners. Every launch goes through the private
 * Launch template: it silences and disposes of any earlier child, restarts the results string,
 * fixes the poll interval, starts the child and registers the three TProcessUtilsUnit callbacks
 * with the runner as their user data. Those callbacks copy each output line into the results, the
 * console and GotData; the done callback also releases the runner. LaunchTask polls through a
 * TProcessTask remote call on the main thread and falls back to an event-loop timer when the task
 * cannot start.
 */
#include "TProcessUtilsUnit.h"

#include <cmath>
#include <vector>

#include "CFString.h"
#include "PascalCarbonCommon.h"
#include "UnixCommon.h"

namespace {

// The console maker SetConsole uses; nil until SetConsoleFactory installs one.
TConsoleFactory gConsoleFactory = nullptr;

// How long the main thread sleeps between polls of a LaunchTask child that is
// quiet; new output or the child's end wakes it at once.
constexpr int kTaskPollWaitMs = 50;

// Command lines name files, and file names on this system are UTF-8.
std::string CommandLineBytes(CFStringRef commandLine) {
  CFIndex length = CFStringGetLength(commandLine);
  if (length == 0) return std::string();
  // The first call passes no buffer and only measures the UTF-8 size; the second fills the string,
  // and the resize keeps just the bytes it wrote. Characters that cannot be converted become '?'.
  CFIndex size = 0;
  CFStringGetBytes(commandLine, CFRangeMake(0, length), kCFStringEncodingUTF8, '?', false, nullptr, 0, &size);
  std::string bytes(size_t(size), '\0');
  CFStringGetBytes(commandLine, CFRangeMake(0, length), kCFStringEncodingUTF8, '?', false,
                   reinterpret_cast<UInt8*>(bytes.data()), size, &size);
  bytes.resize(size_t(size));
  return bytes;
}

// Negative, NaN or infinite intervals give kProcessDefaultInterval; for example, -1 gives the
// default, while 0 stays 0.
double TimerDelay(double seconds) {
  return seconds >= 0 && std::isfinite(seconds) ? seconds : kProcessDefaultInterval;
}

}  // namespace

void SetConsoleFactory(TConsoleFactory factory) { gConsoleFactory = factory; }
TConsoleFactory GetConsoleFactory() { return gConsoleFactory; }

// --- The child's callbacks -----------------------------------------------------------

namespace TProcessUtilsUnit {

void ProcessDataCallback(const std::string& text, void* userData) {
  auto* runner = static_cast<TProcessUtils*>(userData);
  if (text.empty()) return;
  CFMutableStringRef line = CreateStringFromProcessOutput(text);
  if (line == nullptr) return;
  // fResults exists only when results were requested at a launch.
  if (runner->fResults != nullptr) CFStringAppend(runner->fResults, line);
  if (runner->fWriteOutput && runner->fConsole != nullptr) runner->fConsole->WriteLn(line);
  runner->GotData(line);  // may end the runner: it is not touched afterwards
  CFRelease(line);
}

void ProcessDoneProc(Boolean killed, SInt16 status, void* userData) {
  auto* runner = static_cast<TProcessUtils*>(userData);
  if (runner->fConsole != nullptr) runner->fConsole->Redraw();
  // Terminated runs before the done flag is set and before Release, which deletes the runner, so
  // nothing may follow that touches it.
  runner->Terminated(killed, status);
  if (runner->fDoneFlag != nullptr) *runner->fDoneFlag = true;
  runner->Release();
}

void PromptProc(void* userData) { static_cast<TProcessUtils*>(userData)->GotPrompt(); }

}  // namespace TProcessUtilsUnit

// --- TProcessUtils --------------------------------------------------------------------

void TProcessUtils::Launch(CFStringRef commandLine) { LaunchProcess(commandLine, true); }

void TProcessUtils::LaunchTask(CFStringRef commandLine) {
  LaunchProcess(commandLine, false);
  if (fProcess == nullptr) return;
  auto* task = new TProcessTask;
  task->fOwner = this;
  // Recorded before Start so that Release can still clear the task's owner.
  fPollTask = task;
  task->Start();
  // Start's status arrives in Err; on failure the task is released at once.
  if (Err != noErr) {
    // No worker: the main loop's timer polls instead.
    fPollTask = nullptr;
    task->Release();
    // The timer fires first after fDelay and then every fDelay, with the child as its user data.
    Err = InstallEventLoopTimer(GetMainEventLoop(), fDelay, fDelay, NewEventLoopTimerUPP(DoProcessTimer), fProcess,
                                &fProcess->pollTimer);
  }
}

// A runner drives one child: an earlier one ends here, silently. `start`
// launches the new child with the poll interval.
template <typename Start>
void TProcessUtils::Launch(Start start) {
  if (fProcess != nullptr) {
    // Clearing the callbacks first keeps the old child's end from reaching this runner, whose done
    // callback would release it.
    ProcessSetCallbacks(fProcess, nullptr, nullptr, nullptr);
    ProcessSetPrompt(fProcess, std::string(), nullptr);
    ProcessDispose(fProcess);
  }
  // Without a request, an earlier results string stays as it was.
  if (fRequestResults) {
    if (fResults != nullptr) CFRelease(fResults);
    fResults = CFStringCreateMutable(nullptr, 0);
  }
  // The negated test also catches NaN; 0, negative or infinite values become the default interval.
  if (!(fDelay > 0) || !std::isfinite(fDelay)) fDelay = kProcessDefaultInterval;
  fProcess = start(fDelay);
  if (fProcess == nullptr) return;
  // Reapplies the interval to the new child's poll timer, setting Err.
  SetDelay(fDelay);
  ProcessSetLineBuffering(fProcess, true);
  ProcessSetCallbacks(fProcess, TProcessUtilsUnit::ProcessDataCallback, TProcessUtilsUnit::ProcessDoneProc, this);
  // The prompt is watched only when one was set.
  if (!fPrompt.empty()) ProcessSetPrompt(fProcess, fPrompt.str(), TProcessUtilsUnit::PromptProc);
}

void TProcessUtils::LaunchWords(const ArgvType& words, const std::vector<std::string>* environment) {
  Launch([&](double delay) { return ProcessLaunchWords(words, environment, std::string(), true, delay); });
}

void TProcessUtils::LaunchProcess(CFStringRef commandLine, Boolean poll) {
  Launch([&](double delay) { return ProcessLaunch(CommandLineBytes(commandLine), poll, delay); });
}

void TProcessUtils::WriteLn(const std::string& text) { ProcessWriteLn(fProcess, text); }

void TProcessUtils::SetPrompt(const Str31& prompt) { fPrompt = prompt; }

void TProcessUtils::SetDelay(double seconds) {
  fDelay = seconds;
  // fDelay is kept even without a child and is used by the next launch.
  if (fProcess != nullptr) Err = SetEventLoopTimerNextFireTime(fProcess->pollTimer, TimerDelay(seconds));
}

void TProcessUtils::SetWriteOutput(Boolean on) { fWriteOutput = on; }

void TProcessUtils::SetRequestResults(Boolean on) { fRequestResults = on; }

void TProcessUtils::Terminate() { ProcessTerminate(fProcess); }

void TProcessUtils::Release() {
  if (fResults != nullptr) CFRelease(fResults);
  fResults = nullptr;
  // The worker's loop sees the cleared owner and stops.
  if (fPollTask != nullptr) fPollTask->fOwner = nullptr;
  if (fProcess != nullptr) {
    // No notification may reach a runner that is going away.
    ProcessSetCallbacks(fProcess, nullptr, nullptr, nullptr);
    ProcessSetPrompt(fProcess, std::string(), nullptr);
    ProcessDispose(fProcess);
  }
  // Only a console made by SetConsole is released; an attached one stays its giver's.
  if (fConsole != nullptr && fConsoleOwned) fConsole->Release();
  fConsole = nullptr;
  // The runner must have been made with new.
  delete this;
}

Boolean TProcessUtils::Running() { return fProcess != nullptr && ProcessRunning(fProcess); }

void TProcessUtils::SetConsole(ControlRef view) {
  fWriteOutput = true;
  // Drops any console the runner owned; without a factory the runner ends up with no console,
  // although fWriteOutput is now true.
  AttachConsole(nullptr);
  TConsole* console = gConsoleFactory != nullptr ? gConsoleFactory() : nullptr;
  if (console == nullptr) return;
  fConsole = console;
  fConsoleOwned = true;
  console->Create(view);
  console->Clear();
}

void TProcessUtils::GotPrompt() {}
void TProcessUtils::GotData(CFStringRef text) {}
void TProcessUtils::Terminated(Boolean killed, SInt16 status) {}

void TProcessUtils::AttachConsole(TConsole* console) {
  // Re-attaching the runner's own console does not release it.
  if (fConsole != nullptr && fConsoleOwned && fConsole != console) fConsole->Release();
  fConsole = console;
  fConsoleOwned = false;
}

// --- TProcessTask ---------------------------------------------------------------------

void TProcessTask::Run() { CallRemote(1); }

void TProcessTask::RemoteProcedure(SInt16 selector) {
  // The owner and its child belong to the main thread, where this runs; a
  // runner that goes away clears fOwner, and its record is not touched then.
  if (fOwner == nullptr || fOwner->fProcess == nullptr) return;
  bool done = false;
  // The done callback sets this local flag during a poll, which ends the loop.
  fOwner->fDoneFlag = &done;
  ProcessPtr process = fOwner->fProcess;
  for (;;) {
    ProcessPoll(process);
    // Once the child is done the runner has been released, and a runner released meanwhile has
    // cleared fOwner; in either case the loop stops before touching the process again.
    if (done || fOwner == nullptr) return;
    // Sleeps for at most kTaskPollWaitMs, waking early on output.
    ProcessWaitForOutput(process, kTaskPollWaitMs);
  }
}
