/*
 * Runs the whole show as one straight sequence: port choice, logo, card and module set-up, the
 * scenes in fixed order, then shutdown. Playback starts only once the module has loaded, and it
 * goes on across all the scenes until the last cue.
 */
#include "shell/run_demo.h"

#include "pc/bios_video.h"
#include "pc/dos.h"
#include "player/card_driver.h"
#include "player/module_loader.h"
#include "player/player_state.h"
#include "player/timer_interrupt.h"
#include "scenes/balls/ball_scene.h"
#include "scenes/cubes/cube_scene.h"
#include "scenes/dots/dot_scene.h"
#include "scenes/particles/particle_scene.h"
#include "scenes/pictures/still_pictures.h"
#include "scenes/tunnel/tunnel_scene.h"
#include "shell/data_file.h"
#include "shell/error_exits.h"
#include "shell/logo_fade_in.h"
#include "shell/music_cue.h"
#include "shell/port_prompt.h"

namespace shell {
namespace {
// Carried by the module itself, so the player must still be running while it is awaited.
constexpr uint8_t LAST_CUE = 22;
}  // namespace

const char MODULE_FILE_NAME[] = "KELVORA.MOD";

void run_demo() {
    ask_gus_port();
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_CHAINED_320X200);
    show_logo_fade_in();

    player::init_gus();
    player::reset_song_position();
    if (!player::load_module_file(MODULE_FILE_NAME)) {
        // Nothing is hooked yet, so there is nothing to undo.
        pc::bios::set_video_mode(pc::bios::VIDEO_MODE_TEXT_80X25);
        // Printed after the mode set, which clears the screen and would wipe an earlier message.
        pc::dos::print_string(PLAYER_ERROR_MESSAGE);
        exit_to_dos();
    }
    player::start_player();
    open_data_file();
    scenes::run_dot_scene();
    scenes::show_first_picture();
    scenes::show_second_picture();
    scenes::run_particle_scene();
    scenes::run_cube_scene();
    scenes::run_ball_scene();
    scenes::run_tunnel_scene();

    wait_for_sync(LAST_CUE);
    player::stop_player();
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_TEXT_80X25);
    exit_to_dos();
}

}  // namespace shell
