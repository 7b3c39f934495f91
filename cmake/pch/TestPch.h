#pragma once
#include <gtest/gtest.h>
#include <gmock/gmock.h>
#include <sstream>
#include "cmake/pch/ModelPch.h"
