#pragma once
// Runs one model operation against the stand-in and waits for its callback.
#include <functional>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

#include "ModelResult.h"
#include "TestEnv.h"

template <class Res>
struct OpsAnswer {
    ModelResult result;
    Res res;
};

//   auto a = answerOf<Res>([&](auto done) { model->op(param, done); });
template <class Res, class Start>
OpsAnswer<Res> answerOf(Start&& start, int timeoutMs = 15000)
{
    std::optional<OpsAnswer<Res>> out;
    std::function<void(ModelResult, Res)> done = [&out](ModelResult r, Res res) {
        out = OpsAnswer<Res> { std::move(r), std::move(res) };
    };
    start(done);
    EXPECT_TRUE(TestEnv::waitFor([&] { return out.has_value(); }, timeoutMs)) << "no answer";
    return out.value_or(OpsAnswer<Res> {});
}
