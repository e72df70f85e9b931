/*
 * Checks that pooled request states and handler memory are reused without carrying anything over.
 * A state is dirtied, given back and taken again, and must be the same object in its initial
 * condition; the handler memory must serve one allocation at a time from its own room.
 */
#include "server/request_state.h"

#include <gtest/gtest.h>

#include "server/handler_memory.h"

namespace Orvane::Server {
namespace {

TEST(RequestStatePoolTest, AGivenStateComesBackResetWithItsBuffersReturned) {
  const KestrelServerLimits limits;
  // Declared before the state pool and so destroyed after it, which keeps it alive for any block a
  // pooled state might still hold.
  BufferPool blocks(64, 4);
  RequestStatePool pool(1);
  RequestState* state = pool.Take(limits);
  state->Input.Take(blocks);
  state->Input.End = 10;
  state->Context.Response.StatusCode = 404;
  state->Writer.Begin(state->Context.Response, RequestFacts{}, false, 0, "", false);
  ASSERT_GT(state->Writer.First(nullptr).Bytes(), 0U);
  char* const block = state->Input.Data;
  pool.Give(state);

  RequestState* again = pool.Take(limits);
  EXPECT_EQ(again, state);
  EXPECT_FALSE(again->Input.Block.Held());
  EXPECT_EQ(again->Input.Data, nullptr);
  EXPECT_EQ(again->Input.End, 0U);
  EXPECT_EQ(again->Writer.First(nullptr).Bytes(), 0U);  // no head left from the last response
  EXPECT_EQ(again->Context.Response.StatusCode, 200);
  EXPECT_EQ(blocks.Take(), block);  // the read block went back to its own pool
  // The block just taken belongs to the test, which frees it instead of giving it back.
  delete[] block;
  pool.Give(again);
}

TEST(RequestStatePoolTest, KeepsNoMoreThanItsLimit) {
  const KestrelServerLimits limits;
  RequestStatePool pool(1);
  RequestState* first = pool.Take(limits);
  RequestState* second = pool.Take(limits);
  EXPECT_NE(first, second);
  pool.Give(first);
  pool.Give(second);  // freed: the pool already keeps one
  EXPECT_EQ(pool.Take(limits), first);
  pool.Give(first);
}

TEST(HandlerMemoryTest, OneOperationAtATimeUsesTheRoom) {
  HandlerMemory memory;
  HandlerAllocator<char> allocator(memory);
  char* const first = allocator.allocate(64);
  char* const second = allocator.allocate(64);  // the room is taken
  char* const large = allocator.allocate(4096);
  EXPECT_NE(first, second);
  allocator.deallocate(second, 64);
  allocator.deallocate(large, 4096);
  allocator.deallocate(first, 64);
  HandlerAllocator<int> rebound(allocator);
  // With everything released, the room is free again, and an allocator rebound to int reaches the
  // same memory.
  EXPECT_EQ(static_cast<void*>(rebound.allocate(4)), static_cast<void*>(first));
  EXPECT_TRUE(rebound == allocator);
  rebound.deallocate(reinterpret_cast<int*>(first), 4);
}

}  // namespace
}  // namespace Orvane::Server
