t"{x=}" + rb"\N{DASH}" + f"{lambda: 1}" + f"""{
1
}"""