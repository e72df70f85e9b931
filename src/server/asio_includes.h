#pragma once
// The parts of Asio the server uses, included in one place. At -O2 GCC 12 reports a
// "potential null pointer dereference" inside Asio's scheduler once its code is inlined into
// ours (a false positive of -Wnull-dereference); it is silenced for Asio's code only.

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#endif

#include <asio/bind_allocator.hpp>
#include <asio/buffer.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
