/*
 * Gives the program's icon the number window.cpp loads it by.
 */
#pragma once

#define IDI_KOLO 101
