/*
 * Keeps each thread's current cancel flag in a thread-local pointer; ScopedCancelFlag swaps it in
 * and restores the previous one, so scopes nest.
 */
#include "pixels/WorkCancellation.h"

namespace quill {

namespace {

thread_local const CancelFlag* threadFlag = nullptr;

} // namespace

const CancelFlag* currentCancelFlag()
{
    return threadFlag;
}

ScopedCancelFlag::ScopedCancelFlag(const CancelFlag& flag) : previous_(threadFlag)
{
    threadFlag = &flag;
}

ScopedCancelFlag::~ScopedCancelFlag()
{
    threadFlag = previous_;
}

} // namespace quill
