// The main-thread timer handler over a thread and the main loop's posts.
#include "plugins/aax/mac_main_thread_timer.h"

#include "platform/event_loop.h"

#include <chrono>

std::shared_ptr<MacMainThreadTimerHandler> MacMainThreadTimerHandler::initWithTarget(MacMainThreadTimer* target)
{
    std::shared_ptr<MacMainThreadTimerHandler> handler(new MacMainThreadTimerHandler);
    handler->m_target = target;
    return handler;
}

MacMainThreadTimerHandler::~MacMainThreadTimerHandler()
{
    m_running = false;
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();   // the last hold was the thread's own
        else
            m_thread.join();
    }
}

void MacMainThreadTimerHandler::start(double seconds)
{
    m_delay = seconds;
    if (m_running.exchange(true))
        return;
    const unsigned generation = ++m_generation;
    if (m_thread.joinable())
        m_thread.join();   // a thread of an earlier run leaves after its current sleep
    // The thread holds the handler, as a retained object, while it runs.
    m_thread = std::thread([self = shared_from_this(), generation] { self->backgroundJob(generation); });
}

void MacMainThreadTimerHandler::stop()
{
    m_running = false;
}

void MacMainThreadTimerHandler::backgroundJob(unsigned generation)
{
    std::lock_guard<std::mutex> inUse(m_inUse);
    while (m_running && generation == m_generation) {
        std::this_thread::sleep_for(std::chrono::duration<double>(m_delay.load()));
        if (!m_running || generation != m_generation)
            break;
        // Each posted call holds the handler until it has run.
        MainLoopPost([self = shared_from_this()] { self->trigger(); });
    }
}

void MacMainThreadTimerHandler::trigger()
{
    MacMainThreadTimer* target = m_target;
    if (target && m_running)
        target->TimerCallback();
}

void MacMainThreadTimerHandler::cleanUp()
{
    m_running = false;
    { std::lock_guard<std::mutex> wait(m_inUse); }
    if (m_thread.joinable())
        m_thread.join();
    m_target = nullptr;
}
