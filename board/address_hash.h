#pragma once

#include <string>

// A client's address as the store keeps it: a keyed hash (HMAC-SHA-256 with
// the store's own random key, 16 hex digits), so that games sent from one
// address can be told together without the address being kept.
std::string hashAddress(const std::string& key, const std::string& address);
// A fresh key (64 hex digits from the kernel's generator); empty when none.
std::string newAddressKey();
