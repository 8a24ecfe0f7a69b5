#include "data/logo.h"

namespace data {

const LogoImage LOGO_IMAGE{};

}  // namespace data
