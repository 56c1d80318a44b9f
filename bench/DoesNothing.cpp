// A program that ends at once: the cost of a process's start alone, for the benchmarks.
int main() {
    return 0;
}
