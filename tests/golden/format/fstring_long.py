message = f"value {compute(alpha, beta)}" + describe(gamma, delta, epsilon)
