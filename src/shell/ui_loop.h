// The two loops of the program: the game thread's frame loop and the UI
// thread's message loop.
#pragma once
#include <cstdint>
#include <functional>

#include "platform/host.h"
#include "platform/window_host.h"

// The game thread: one frame per turn while the application is active; ends
// on WM_QUIT, on a stop request, or when a frame asks to end (WM_CLOSE then).
unsigned GameLoop(void* arg);
// The testing aid MORVANE_TEST_DEVICE_LOSS, between two frames of the game
// thread (a wait's frames included): the device lost once its frame has come,
// and for Direct3D in full screen the activation that gets it back after
// the next frame.
void RunDeviceLossHook();
// Closes the run after this many frames (0: never), without the question.
void SetFrameLimit(std::int64_t frames);
// True once a scripted run has drawn its last frame (--frames).
bool FrameLimitReached();

// The UI loop: window-system events, sent messages, then one posted
// message, else the idle work (waiting while inactive, the request poll
// while active); 1 ms of sleep every turn. Returns the quit code.
// eachTurn (tests) runs at the start of every turn.
std::intptr_t RunUiLoop(platform::WindowHost& host, const std::function<void()>& eachTurn = {});

// What a stage load does between its polls of the loading thread: on the
// UI thread serve sends and window events, on the game thread take its
// messages (WM_QUIT stops the load).
int StageLoadPumpTurn();
void InstallStageLoadPump();

// Scripted answers of a headless run's boxes: "yes,no,ok,cancel" in order.
void ScriptHeadlessAnswers(platform::HeadlessHost& boxes, const char* list);
