// Preloaded into a host whose MIDI engine needs the ALSA sequencer where
// the kernel has none (no /dev/snd/seq, as in a virtual machine without
// sound): the calls that would reach the kernel answer as a sequencer with
// no other clients, no ports to connect to and no events ever arriving. The
// rest of alsa-lib (the info records and their fields) stays the real one.
// The host's audio, its plug-ins and its windows are untouched.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#define KIV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

int quietPipe[2] = {-1, -1};  // a descriptor that never becomes readable
char handle;                  // what the host holds as its sequencer
std::atomic<int> nextPort{0};

}  // namespace

KIV_EXPORT int snd_seq_open(void** seq, const char*, int, int)
{
    if (quietPipe[0] < 0 && pipe(quietPipe) != 0)
        return -ENOMEM;
    *seq = &handle;
    return 0;
}

KIV_EXPORT int snd_seq_client_id(void*) { return 128; }
KIV_EXPORT int snd_seq_alloc_queue(void*) { return 0; }
KIV_EXPORT int snd_seq_create_simple_port(void*, const char*, unsigned, unsigned)
{
    return nextPort++;
}
KIV_EXPORT int snd_seq_event_input(void*, void** event)
{
    *event = nullptr;
    return -EAGAIN;
}
KIV_EXPORT int snd_seq_poll_descriptors_count(void*, short) { return 1; }
KIV_EXPORT int snd_seq_poll_descriptors(void*, pollfd* fds, unsigned space, short events)
{
    if (space < 1)
        return 0;
    fds->fd = quietPipe[0];
    fds->events = events;
    fds->revents = 0;
    return 1;
}

// Calls that succeed and change nothing (the records they fill keep what
// the caller put there).
#define KIV_SUCCEEDS(name)                                                                         \
    KIV_EXPORT int name(void*, ...) { return 0; }
KIV_SUCCEEDS(snd_seq_close)
KIV_SUCCEEDS(snd_seq_set_client_name)
KIV_SUCCEEDS(snd_seq_control_queue)
KIV_SUCCEEDS(snd_seq_delete_simple_port)
KIV_SUCCEEDS(snd_seq_drain_output)
KIV_SUCCEEDS(snd_seq_drop_input)
KIV_SUCCEEDS(snd_seq_drop_output)
KIV_SUCCEEDS(snd_seq_event_input_pending)
KIV_SUCCEEDS(snd_seq_event_output)
KIV_SUCCEEDS(snd_seq_event_output_direct)
KIV_SUCCEEDS(snd_seq_free_queue)
KIV_SUCCEEDS(snd_seq_get_port_info)
KIV_SUCCEEDS(snd_seq_get_queue_status)
KIV_SUCCEEDS(snd_seq_get_queue_tempo)
KIV_SUCCEEDS(snd_seq_remove_events)
KIV_SUCCEEDS(snd_seq_set_port_info)
KIV_SUCCEEDS(snd_seq_set_queue_tempo)
KIV_SUCCEEDS(snd_seq_set_queue_timer)
KIV_SUCCEEDS(snd_seq_subscribe_port)
KIV_SUCCEEDS(snd_seq_unsubscribe_port)

// Queries of other clients and ports: there are none.
#define KIV_FINDS_NONE(name)                                                                       \
    KIV_EXPORT int name(void*, ...) { return -ENOENT; }
KIV_FINDS_NONE(snd_seq_get_any_client_info)
KIV_FINDS_NONE(snd_seq_get_any_port_info)
KIV_FINDS_NONE(snd_seq_query_next_client)
KIV_FINDS_NONE(snd_seq_query_next_port)
KIV_FINDS_NONE(snd_seq_query_port_subscribers)
