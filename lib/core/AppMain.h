#pragma once

// The whole life of the process: attributes, application object, start-up,
// single-instance decision, event loop, shut-down. Returns the exit code.
int zorMain(int argc, char** argv);
