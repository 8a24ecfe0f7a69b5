#include "shell/run_demo.h"

#include "pc/dos.h"

namespace shell {

void run_demo() { pc::dos::terminate(0); }

}  // namespace shell
