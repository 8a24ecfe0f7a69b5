#include "pc/cpu.h"

#include "pc/clock.h"
#include "pc/low_memory.h"
#include "pc/pic.h"

namespace pc {
namespace {
bool interrupt_flag = true;
}

void cli() { interrupt_flag = false; }

void sti() {
    interrupt_flag = true;
    request_interrupt_check();
}

bool interrupts_enabled() { return interrupt_flag; }

bool take_pending_interrupt() {
    if (!interrupt_flag) return false;
    const int line = presentable_irq();
    if (line < 0) return false;
    acknowledge_irq(static_cast<uint8_t>(line));
    // As the CPU does: push the flags, clear IF, call through the vector;
    // `iret` pops the flags again.
    const bool saved_flag = interrupt_flag;
    interrupt_flag = false;
    far_jump(read_interrupt_vector(static_cast<uint8_t>(PIC_VECTOR_BASE + line)));
    interrupt_flag = saved_flag;
    request_interrupt_check();
    return true;
}

void reset_cpu() { interrupt_flag = true; }

}  // namespace pc
