#include <cstdio>

#include "engine/engine.h"

int main() {
  auto engine = tessaly::assemble_engine();
  std::puts("tessaly-flow 1.0.0");
  return 0;
}
