// A library that is not the plug-in, with a constructor that leaves a
// trace: the file TESSOLO_FOREIGN_TRACE names is made the moment the
// loader maps it. Built with TESSOLO_FOREIGN_ENTRY it also defines the
// plug-in's entry, as another program's filter would.
#include "filterapi/FilterApi.h"

#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace {

[[gnu::constructor]] void LeaveTrace()
{
    if (const char* trace = std::getenv("TESSOLO_FOREIGN_TRACE")) {
        const int fd = ::open(trace, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
}

}  // namespace

#ifdef TESSOLO_FOREIGN_ENTRY
extern "C" __attribute__((visibility("default"))) void PluginMain(int16_t, FilterRecord*, intptr_t*, int16_t* result)
{
    *result = 0;
}
#endif
