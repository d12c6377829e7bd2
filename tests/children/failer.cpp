// Ends with the failure exit code 2.
int main() { return 2; }
