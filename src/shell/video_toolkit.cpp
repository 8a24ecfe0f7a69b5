#include "shell/video_toolkit.h"

namespace shell {

void wait_vertical_retrace() {}
void load_palette(const Palette&) {}
void set_display_start(uint16_t) {}
void set_unchained_400_line_mode() {}
void mark_raster_time() {}
void delay_briefly() {}

}  // namespace shell
