#pragma once
#include <functional>

class ZorApplication;

// The whole life of the process: attributes, application object, start-up,
// single-instance decision, event loop, shut-down. attachViewLayer hands the
// new application object its view layer before init. Returns the exit code.
int zorMain(int argc, char** argv, const std::function<void(ZorApplication&)>& attachViewLayer);
