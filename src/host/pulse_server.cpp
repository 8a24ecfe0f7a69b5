/*
 * Runs a private PulseAudio main loop on the calling thread until the server has answered one
 * query or the connection has failed. The callback fills a Query on the caller's stack, and its
 * answered flag ends the loop. Every failure leads to an empty name.
 */
#include "host/pulse_server.h"

#include <pulse/pulseaudio.h>

namespace host {
namespace {

struct Query {
    bool answered = false;
    std::string name;
};

void on_server_info(pa_context*, const pa_server_info* info, void* query_pointer) {
    auto& query = *static_cast<Query*>(query_pointer);
    // Copied, as the info belongs to the library and lasts only for this callback. A null info
    // still counts as an answer, or the loop would go on waiting.
    if (info && info->server_name) query.name = info->server_name;
    query.answered = true;
}

}  // namespace

std::string pulse_server_name() {
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop) return {};
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "kelvora");
    Query query;
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        pa_operation* asking = nullptr;
        // The state is checked before each blocking iteration: a failed connection leaves the
        // loop, and the query goes out once, when the context first becomes ready.
        while (!query.answered) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (!PA_CONTEXT_IS_GOOD(state)) break;
            if (state == PA_CONTEXT_READY && !asking) {
                asking = pa_context_get_server_info(context, on_server_info, &query);
                if (!asking) break;
            }
            if (pa_mainloop_iterate(loop, 1, nullptr) < 0) break;
        }
        if (asking) pa_operation_unref(asking);
        pa_context_disconnect(context);
    }
    if (context) pa_context_unref(context);
    pa_mainloop_free(loop);
    return query.name;
}

bool is_pipewire_pulse_server(const std::string& server_name) {
    return server_name.find("on PipeWire") != std::string::npos;
}

}  // namespace host
