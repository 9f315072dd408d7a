#pragma once

// Every web page the program can open, in one place. The product has no web pages yet: an empty address
// opens nothing where it is used.
namespace QVWebPages
{
inline constexpr const char* manual = "";
inline constexpr const char* videos = "";
inline constexpr const char* support = "";
inline constexpr const char* website = "";
inline constexpr const char* forum = "";
inline constexpr const char* joinUs = "";

// More sound packs, from "Browse More Packs" on the library page.
inline constexpr const char* morePacks = "";
} // namespace QVWebPages
