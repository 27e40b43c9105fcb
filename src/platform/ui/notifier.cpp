#include "platform/ui/notifier.h"
