# Conveniences over build.sh, for machines that already have make.
.PHONY: run test build clean
run:
	./build.sh run
test:
	./build.sh test
build:
	./build.sh build
clean:
	rm -rf build
