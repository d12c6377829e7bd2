// A tool that does nothing and succeeds: what the benchmarks start, so that
// they measure the starting and waiting, not the tool.
int main() { return 0; }
