/*
 * Keeps one pointer to the living log, which the constructor sets, its own destructor clears and
 * the static record writes through, failing the test when it is null.
 */
#include "TeardownProbe.h"

#include <gtest/gtest.h>

namespace {

TeardownLog* current = nullptr;

} // namespace

TeardownLog::TeardownLog()
{
    EXPECT_EQ(current, nullptr) << "one teardown log at a time";
    current = this;
}

TeardownLog::~TeardownLog()
{
    if (current == this)
        current = nullptr;
}

void TeardownLog::record(const std::string& name)
{
    if (current)
        current->names_.push_back(name);
    else
        ADD_FAILURE() << name << " went with no teardown log to say so";
}
