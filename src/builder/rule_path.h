#pragma once
#include "app/rule_path.h"
